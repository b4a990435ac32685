#include "swf/actions/CodeStrings.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include "swf/actions/ActionCodes.h"

namespace {

// The actions whose use of the stack the reading follows.
enum Action : uint8_t {
    Add = 0x0A,
    Equals = 0x0E,
    Less = 0x0F,
    StringEquals = 0x13,
    StringExtract = 0x15,
    Pop = 0x17,
    SetVariable = 0x1D,
    SetTarget2 = 0x20,
    StringAdd = 0x21,
    GetProperty = 0x22,
    SetProperty = 0x23,
    CloneSprite = 0x24,
    RemoveSprite = 0x25,
    Trace = 0x26,
    StringLess = 0x29,
    Throw = 0x2A,
    CastOp = 0x2B,
    Delete = 0x3A,
    Delete2 = 0x3B,
    DefineLocal = 0x3C,
    CallFunction = 0x3D,
    Return = 0x3E,
    NewObject = 0x40,
    DefineLocal2 = 0x41,
    InitArray = 0x42,
    InitObject = 0x43,
    TypeOf = 0x44,
    TargetPath = 0x45,
    Add2 = 0x47,
    Less2 = 0x48,
    Equals2 = 0x49,
    ToNumber = 0x4A,
    ToString = 0x4B,
    PushDuplicate = 0x4C,
    StackSwap = 0x4D,
    GetMember = 0x4E,
    SetMember = 0x4F,
    CallMethod = 0x52,
    NewMethod = 0x53,
    InstanceOf = 0x54,
    StrictEquals = 0x66,
    Greater = 0x67,
    StringGreater = 0x68,
    Extends = 0x69,
    StoreRegister = 0x87,
    Call = 0x9E,
    GotoFrame2 = 0x9F,
};

struct NamedAction {
    uint8_t code;
    const char* name;
};

constexpr NamedAction kNames[] = {
    {0x0A, "Add"},           {0x0B, "Subtract"},     {0x0C, "Multiply"},      {0x0D, "Divide"},
    {0x0E, "Equals"},        {0x0F, "Less"},         {0x10, "And"},           {0x11, "Or"},
    {0x12, "Not"},           {0x13, "StringEquals"}, {0x14, "StringLength"},  {0x15, "StringExtract"},
    {0x17, "Pop"},           {0x18, "ToInteger"},    {0x1C, "GetVariable"},   {0x1D, "SetVariable"},
    {0x20, "SetTarget2"},    {0x21, "StringAdd"},    {0x22, "GetProperty"},   {0x23, "SetProperty"},
    {0x24, "CloneSprite"},   {0x25, "RemoveSprite"}, {0x26, "Trace"},         {0x27, "StartDrag"},
    {0x29, "StringLess"},    {0x2A, "Throw"},        {0x2B, "CastOp"},        {0x2C, "ImplementsOp"},
    {0x30, "RandomNumber"},  {0x31, "MBStringLength"}, {0x32, "CharToAscii"}, {0x33, "AsciiToChar"},
    {0x35, "MBStringExtract"}, {0x3A, "Delete"},     {0x3B, "Delete2"},       {0x3C, "DefineLocal"},
    {0x3D, "CallFunction"},  {0x3E, "Return"},       {0x3F, "Modulo"},        {0x40, "NewObject"},
    {0x41, "DefineLocal2"},  {0x42, "InitArray"},    {0x43, "InitObject"},    {0x44, "TypeOf"},
    {0x45, "TargetPath"},    {0x46, "Enumerate"},    {0x47, "Add2"},          {0x48, "Less2"},
    {0x49, "Equals2"},       {0x4A, "ToNumber"},     {0x4B, "ToString"},      {0x4C, "PushDuplicate"},
    {0x4D, "StackSwap"},     {0x4E, "GetMember"},    {0x4F, "SetMember"},     {0x50, "Increment"},
    {0x51, "Decrement"},     {0x52, "CallMethod"},   {0x53, "NewMethod"},     {0x54, "InstanceOf"},
    {0x55, "Enumerate2"},    {0x66, "StrictEquals"}, {0x67, "Greater"},       {0x68, "StringGreater"},
    {0x69, "Extends"},       {0x83, "GetURL"},       {0x87, "StoreRegister"}, {0x88, "ConstantPool"},
    {0x8E, "DefineFunction2"}, {0x8F, "Try"},        {0x94, "With"},          {0x96, "Push"},
    {0x99, "Jump"},          {0x9A, "GetURL2"},      {0x9B, "DefineFunction"}, {0x9D, "If"},
    {0x9E, "Call"},          {0x9F, "GotoFrame2"},
};

// One value on the stack as far as the reading knows it: the string it came from (an index
// into the block's strings) and the number it is, when it is one.
struct Slot {
    int string = -1;
    std::optional<double> number;
};

// The strings of one action block and where each stands.
struct BlockStrings {
    std::vector<CodeString> strings;
    std::vector<uint32_t> action;  // per string: the index of its action in the records
};

double ReadFloat(BodyReader& data)
{
    const uint32_t bits = data.U32();
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// AVM1 stores a double as its high 32-bit word first, each word little-endian.
double ReadDouble(BodyReader& data)
{
    const uint64_t high = data.U32();
    const uint64_t low = data.U32();
    const uint64_t bits = high << 32 | low;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Follows the stack through the block's actions, the way straight-line code leaves it; at
// branches, branch targets and actions of unknown effect it forgets what it knew.
class StackReading {
public:
    StackReading(BlockStrings& strings) : strings_(strings) {}

    void Push(const Slot& slot) { stack_.push_back(slot); }
    std::vector<Slot> Save() { return std::move(stack_); }
    void Restore(std::vector<Slot> stack) { stack_ = std::move(stack); }
    void Forget() { stack_.clear(); }
    void SetPool(std::vector<int> pool) { pool_ = std::move(pool); }
    int PoolString(uint32_t index) const { return index < pool_.size() ? pool_[index] : -1; }

    // Takes the top value; a string in it is used by `code` in `role`.
    Slot Take(uint8_t code, CodeStringRole role)
    {
        if (stack_.empty()) return {};
        Slot slot = stack_.back();
        stack_.pop_back();
        if (slot.string >= 0) {
            auto& uses = strings_.strings[static_cast<size_t>(slot.string)].uses;
            const CodeStringUse use{code, role};
            const bool seen = std::any_of(uses.begin(), uses.end(), [&](const CodeStringUse& u) {
                return u.code == use.code && u.role == use.role;
            });
            if (!seen) uses.push_back(use);
        }
        return slot;
    }
    void TakeN(uint8_t code, CodeStringRole role, int count)
    {
        for (int i = 0; i < count; ++i) Take(code, role);
    }
    // A count taken from the stack: false, with the stack forgotten, when it is not a known
    // small whole number.
    bool TakeCount(uint8_t code, int& count)
    {
        const Slot slot = Take(code, CodeStringRole::Other);
        if (!slot.number || *slot.number < 0 || *slot.number > 0xFFFF || *slot.number != static_cast<int>(*slot.number)) {
            Forget();
            return false;
        }
        count = static_cast<int>(*slot.number);
        return true;
    }

    // One action without data, or with data that does not push.
    void Action(uint8_t code)
    {
        using R = CodeStringRole;
        int count = 0;
        switch (code) {
        case 0x0B: case 0x0C: case 0x0D: case 0x10: case 0x11: case 0x3F: case 0x60: case 0x61:
        case 0x62: case 0x63: case 0x64: case 0x65: case Add: case Add2: case StringAdd: case InstanceOf:
        case Equals: case Less: case StringEquals: case StringLess: case Less2: case Equals2: case StrictEquals:
        case Greater: case StringGreater:
            TakeN(code, R::Operand, 2);
            Push({});
            return;
        case 0x12: case 0x14: case 0x18: case 0x30: case 0x31: case 0x32: case 0x33: case 0x36: case 0x37:
        case 0x50: case 0x51: case TypeOf: case ToNumber: case ToString: case TargetPath:
            Take(code, R::Operand);
            Push({});
            return;
        case StringExtract:
        case 0x35:
            TakeN(code, R::Operand, 3);
            Push({});
            return;
        case Pop: Take(code, R::Other); return;
        case 0x34:  // GetTime
            Push({});
            return;
        case kActionGetVariable:
            Take(code, R::Name);
            Push({});
            return;
        case SetVariable:
        case DefineLocal:
            Take(code, R::Value);
            Take(code, R::Name);
            return;
        case DefineLocal2:
        case Delete2:
            Take(code, R::Name);
            if (code == Delete2) Push({});
            return;
        case Delete:
            Take(code, R::Name);
            Take(code, R::Target);
            Push({});
            return;
        case SetTarget2:
        case RemoveSprite:
            Take(code, R::Target);
            return;
        case GetProperty:
            Take(code, R::Other);
            Take(code, R::Target);
            Push({});
            return;
        case SetProperty:
            Take(code, R::Value);
            Take(code, R::Other);
            Take(code, R::Target);
            return;
        case CloneSprite:
            Take(code, R::Other);
            Take(code, R::Name);
            Take(code, R::Target);
            return;
        case Trace: Take(code, R::Shown); return;
        case Throw:
        case Return: Take(code, R::Value); return;
        case CastOp:
            TakeN(code, R::Operand, 2);
            Push({});
            return;
        case Extends: TakeN(code, R::Operand, 2); return;
        case GetMember:
            Take(code, R::Name);
            Take(code, R::Operand);
            Push({});
            return;
        case SetMember:
            Take(code, R::Value);
            Take(code, R::Name);
            Take(code, R::Operand);
            return;
        case CallFunction:
        case NewObject:
            Take(code, R::Name);
            if (!TakeCount(code, count)) break;
            TakeN(code, R::Argument, count);
            Push({});
            return;
        case CallMethod:
        case NewMethod:
            Take(code, R::Name);
            Take(code, R::Operand);
            if (!TakeCount(code, count)) break;
            TakeN(code, R::Argument, count);
            Push({});
            return;
        case InitArray:
            if (!TakeCount(code, count)) break;
            TakeN(code, R::Value, count);
            Push({});
            return;
        case InitObject:
            if (!TakeCount(code, count)) break;
            for (int i = 0; i < count; ++i) {
                Take(code, R::Value);
                Take(code, R::Name);
            }
            Push({});
            return;
        case PushDuplicate:
            if (stack_.empty()) break;
            stack_.push_back(stack_.back());
            return;
        case StackSwap:
            if (stack_.size() < 2) break;
            std::swap(stack_[stack_.size() - 1], stack_[stack_.size() - 2]);
            return;
        case kActionGetUrl2:
            Take(code, R::Target);
            Take(code, R::Url);
            return;
        case Call:
        case GotoFrame2: Take(code, R::Label); return;
        case StoreRegister:   // the top stays
        case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x28:
        case 0x81: case 0x83: case 0x8B: case 0x8C:
            return;
        default: break;
        }
        // Jumps, branches, functions, With, Try and what the reading does not follow.
        Forget();
    }

private:
    BlockStrings& strings_;
    std::vector<Slot> stack_;
    std::vector<int> pool_;
};

// The strings of a block, with their uses.
BlockStrings ReadBlockStrings(const uint8_t* block, const ActionBlockRecords& records, const ActionPlace& place,
                              uint32_t blockNumber, bool editable)
{
    BlockStrings found;
    StackReading stack(found);
    // The offsets branches land on: the reading forgets the stack there.
    std::vector<uint32_t> targets;
    for (const ActionRecord& a : records.actions) {
        if ((a.code == kActionJump || a.code == kActionIf) && a.dataLength >= 2) {
            const int16_t offset = static_cast<int16_t>(block[a.dataAt] | block[a.dataAt + 1] << 8);
            targets.push_back(static_cast<uint32_t>(int64_t{a.End()} + offset));
        }
    }
    std::sort(targets.begin(), targets.end());

    const auto add = [&](const ActionRecord& a, uint32_t index, uint32_t at, std::string bytes, bool pooled,
                         uint32_t poolIndex) {
        CodeString s;
        s.place = place;
        s.block = blockNumber;
        s.ordinal = static_cast<uint32_t>(found.strings.size());
        s.pooled = pooled;
        s.poolIndex = poolIndex;
        s.actionOffset = a.offset;
        s.at = at;
        s.bytes = std::move(bytes);
        s.editable = editable && records.whole;
        found.strings.push_back(std::move(s));
        found.action.push_back(index);
        return static_cast<int>(found.strings.size() - 1);
    };

    // The stacks of the code around the function bodies being read, with where each body ends.
    struct Around {
        uint32_t end;
        std::vector<Slot> stack;
    };
    std::vector<Around> around;
    for (uint32_t i = 0; i < records.actions.size(); ++i) {
        const ActionRecord& a = records.actions[i];
        while (!around.empty() && a.offset >= around.back().end) {
            stack.Restore(std::move(around.back().stack));
            around.pop_back();
        }
        if (std::binary_search(targets.begin(), targets.end(), a.offset)) stack.Forget();
        BodyReader data(block + a.dataAt, a.dataLength);
        if (a.code == kActionDefineFunction || a.code == kActionDefineFunction2) {
            // The body runs when the function is called, on a stack of its own; the code
            // around it goes on after it, with the function pushed when it has no name.
            const bool anonymous = data.StringEnd() == 0;
            data.String();
            const uint32_t count = data.U16();
            if (a.code == kActionDefineFunction2) data.Skip(3);
            for (uint32_t k = 0; k < count && !data.Overrun(); ++k) {
                if (a.code == kActionDefineFunction2) data.Skip(1);
                data.String();
            }
            const uint32_t codeSize = data.U16();
            if (data.Overrun()) {
                stack.Forget();
                continue;
            }
            std::vector<Slot> outside = stack.Save();
            if (anonymous) outside.push_back({});
            around.push_back({a.End() + codeSize, std::move(outside)});
            continue;
        }
        if (a.code == kActionWith) {
            // The object; the block runs in line.
            stack.Take(a.code, CodeStringRole::Operand);
            continue;
        }
        if (a.code == kActionTry) continue;
        if (a.code == kActionConstantPool) {
            std::vector<int> pool;
            const uint32_t count = data.U16();
            for (uint32_t k = 0; k < count && !data.Overrun(); ++k) {
                const uint32_t end = data.StringEnd();
                if (end == data.Length()) break;  // an entry without its 0 byte is not read
                const uint32_t at = a.dataAt + data.Position();
                pool.push_back(add(a, i, at, data.String(), true, k));
            }
            stack.SetPool(std::move(pool));
            continue;
        }
        if (a.code != kActionPush) {
            stack.Action(a.code);
            continue;
        }
        while (data.Remaining() > 0) {
            const uint8_t type = data.U8();
            Slot slot;
            switch (type) {
            case PushString: {
                if (data.StringEnd() == data.Length()) {
                    data.Skip(uint64_t{data.Remaining()} + 1);
                    break;
                }
                const uint32_t at = a.dataAt + data.Position();
                slot.string = add(a, i, at, data.String(), false, 0);
                break;
            }
            case PushFloat: slot.number = ReadFloat(data); break;
            case PushInteger: slot.number = static_cast<int32_t>(data.U32()); break;
            case PushDouble: slot.number = ReadDouble(data); break;
            case PushNull:
            case PushUndefined: break;
            case PushRegister:
            case PushBoolean: data.Skip(1); break;
            case PushConstant8:
            case PushConstant16: {
                const uint32_t index = type == PushConstant8 ? data.U8() : data.U16();
                slot.string = stack.PoolString(index);
                if (slot.string >= 0) ++found.strings[static_cast<size_t>(slot.string)].references;
                break;
            }
            default: data.Skip(uint64_t{data.Remaining()} + 1); break;
            }
            if (data.Overrun()) {
                stack.Forget();
                break;
            }
            stack.Push(slot);
        }
    }
    return found;
}

// Counts the blocks met at each place, so that each gets its number there.
class BlockNumbers {
public:
    uint32_t Next(const ActionPlace& p)
    {
        return seen_[{p.tag, p.id, p.frame, p.sprite}]++;
    }

private:
    std::map<std::tuple<uint16_t, int32_t, uint32_t, int32_t>, uint32_t> seen_;
};

class StringLister final : public ActionBlockVisitor {
public:
    bool Block(const ActionPlace& place, const uint8_t* block, uint32_t length, bool editable,
               std::vector<uint8_t>&) override
    {
        const ActionBlockRecords records = ReadActionRecords(block, length);
        BlockStrings found = ReadBlockStrings(block, records, place, numbers_.Next(place), editable);
        for (CodeString& s : found.strings) strings.push_back(std::move(s));
        return false;
    }
    void Refused(const ActionPlace&, const std::string&) override {}

    std::vector<CodeString> strings;

private:
    BlockNumbers numbers_;
};

class StringRewriter final : public ActionBlockVisitor {
public:
    StringRewriter(const CodeStringMapping& mapping, CodeStringRewrite& result) : mapping_(mapping), result_(result) {}

    bool Block(const ActionPlace& place, const uint8_t* block, uint32_t length, bool editable,
               std::vector<uint8_t>& replacement) override
    {
        const ActionBlockRecords records = ReadActionRecords(block, length);
        const BlockStrings found = ReadBlockStrings(block, records, place, numbers_.Next(place), editable);
        // The new strings, by action.
        std::map<uint32_t, std::vector<std::pair<const CodeString*, std::string>>> byAction;
        std::vector<CodeStringChange> changes;
        for (size_t k = 0; k < found.strings.size(); ++k) {
            const CodeString& s = found.strings[k];
            std::optional<std::string> to = mapping_(s);
            if (!to || *to == s.bytes) continue;
            if (to->find('\0') != std::string::npos) {
                return Refuse(place, "the new string of \"" + s.bytes + "\" holds a zero byte");
            }
            byAction[found.action[k]].emplace_back(&s, *to);
            changes.push_back({s, std::move(*to)});
        }
        if (changes.empty()) return false;
        if (!editable || !records.whole) return Refuse(place, "its actions do not lie whole in the movie");

        std::vector<std::optional<std::vector<uint8_t>>> newData(records.actions.size());
        for (const auto& [i, strings] : byAction) {
            const ActionRecord& a = records.actions[i];
            // The action's data with the strings exchanged, in the order they stand.
            std::vector<uint8_t> data;
            uint32_t copied = a.dataAt;
            for (const auto& [s, to] : strings) {
                data.insert(data.end(), block + copied, block + s->at);
                data.insert(data.end(), to.begin(), to.end());
                copied = s->at + static_cast<uint32_t>(s->bytes.size());
            }
            data.insert(data.end(), block + copied, block + a.End());
            if (data.size() > 0xFFFF) {
                return Refuse(place, "the " + ActionName(a.code) + " action at offset " + std::to_string(a.offset) +
                                         " would be " + std::to_string(data.size()) +
                                         " bytes long, more than its 16-bit length holds");
            }
            newData[i] = std::move(data);
        }
        std::vector<uint8_t> out;
        std::string why;
        if (!RewriteActionData(block, length, records, newData, out, why, "an action whose strings change")) {
            return Refuse(place, why);
        }
        for (CodeStringChange& c : changes) result_.changes.push_back(std::move(c));
        replacement = std::move(out);
        return true;
    }

    void Refused(const ActionPlace& place, const std::string& why) override { Refuse(place, why); }

private:
    bool Refuse(const ActionPlace& place, const std::string& why)
    {
        result_.refused.push_back("the code strings of " + DescribePlace(place) + " cannot be rewritten: " + why);
        return false;
    }

    const CodeStringMapping& mapping_;
    CodeStringRewrite& result_;
    BlockNumbers numbers_;
};

}  // namespace

bool CodeString::Identifier() const
{
    if (uses.empty()) return false;
    return std::all_of(uses.begin(), uses.end(), [](const CodeStringUse& u) {
        return u.role == CodeStringRole::Name || u.role == CodeStringRole::Target || u.role == CodeStringRole::Label;
    });
}

bool CodeString::LooksLikeUrl() const
{
    const auto starts = [&](const char* prefix) {
        const size_t n = std::strlen(prefix);
        if (bytes.size() < n) return false;
        for (size_t i = 0; i < n; ++i) {
            char c = bytes[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    return starts("http://") || starts("https://") || starts("ftp://") || starts("mailto:") || starts("//");
}

std::string ActionName(uint8_t code)
{
    for (const NamedAction& a : kNames) {
        if (a.code == code) return a.name;
    }
    static const char* const kHex = "0123456789ABCDEF";
    return std::string("action 0x") + kHex[code >> 4] + kHex[code & 15];
}

const char* RoleName(CodeStringRole role)
{
    switch (role) {
    case CodeStringRole::Url: return "URL";
    case CodeStringRole::Target: return "target";
    case CodeStringRole::Name: return "name";
    case CodeStringRole::Label: return "frame";
    case CodeStringRole::Value: return "value";
    case CodeStringRole::Argument: return "argument";
    case CodeStringRole::Operand: return "operand";
    case CodeStringRole::Shown: return "text";
    case CodeStringRole::Other: break;
    }
    return "operand";
}

std::string DescribeUses(const CodeString& s)
{
    if (s.uses.empty()) return "not seen";
    std::string text;
    for (const CodeStringUse& u : s.uses) {
        if (!text.empty()) text += ", ";
        text += ActionName(u.code) + " " + RoleName(u.role);
    }
    return text;
}

std::string CodeStringContext(const CodeString& s)
{
    std::string text = std::string("as:") + ActionTagName(s.place.tag);
    if (s.place.id >= 0) text += "." + std::to_string(s.place.id);
    text += ":f" + std::to_string(s.place.frame);
    if (s.place.sprite >= 0) text += ":sp" + std::to_string(s.place.sprite);
    text += ":b" + std::to_string(s.block) + ":" + std::to_string(s.ordinal);
    return text;
}

std::vector<CodeString> ListCodeStrings(const uint8_t* movie, uint32_t size)
{
    StringLister lister;
    std::vector<uint8_t> unused;
    WalkMovieActions(movie, size, lister, unused);
    return std::move(lister.strings);
}

CodeStringRewrite RewriteCodeStrings(const uint8_t* movie, uint32_t size, const CodeStringMapping& mapping)
{
    CodeStringRewrite result;
    StringRewriter rewriter(mapping, result);
    if (!WalkMovieActions(movie, size, rewriter, result.movie)) result.movie.clear();
    return result;
}
