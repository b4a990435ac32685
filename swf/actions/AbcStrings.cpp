#include "swf/actions/AbcStrings.h"

#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "swf/format/SwfContainer.h"
#include "swf/format/TagCode.h"

namespace {

// DoABC1: the ABC file alone, without flags and name.
constexpr uint16_t kTagDoAbc1 = 72;
constexpr uint32_t kFileLengthAt = 4;

// Reads the ABC file's variable-length integers and its other fields, never past its end.
class AbcReader {
public:
    AbcReader(const uint8_t* bytes, uint32_t length) : bytes_(bytes), length_(length) {}

    bool Failed() const { return failed_; }
    uint32_t Position() const { return position_; }
    uint8_t U8()
    {
        if (position_ >= length_) {
            failed_ = true;
            return 0;
        }
        return bytes_[position_++];
    }
    // u30, u32 and s32 share the encoding: up to five bytes, seven bits each, low bits first.
    uint32_t U30()
    {
        uint32_t value = 0;
        for (int i = 0; i < 5; ++i) {
            const uint8_t b = U8();
            value |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
        }
        return value;
    }
    void Skip(uint64_t count)
    {
        if (count > length_ - position_) {
            failed_ = true;
            position_ = length_;
            return;
        }
        position_ += static_cast<uint32_t>(count);
    }
    // A count of entries that cannot be more than the bytes left.
    uint32_t Count()
    {
        const uint32_t n = U30();
        if (n > length_ - position_ + 1) failed_ = true;
        return failed_ ? 0 : n;
    }

private:
    const uint8_t* bytes_;
    uint32_t length_;
    uint32_t position_ = 0;
    bool failed_ = false;
};

// What is read of one ABC file.
struct AbcFile {
    struct Pooled {
        uint32_t at;  // in the file
        uint32_t length;
    };
    std::vector<Pooled> strings;  // index 1 at [0]
    uint32_t poolStart = 0;       // the string count's first byte
    uint32_t poolEnd = 0;         // the byte after the last string
    std::set<uint32_t> names;
    std::map<uint32_t, std::set<uint32_t>> pushedBy;  // string index -> methods
    std::map<uint32_t, std::string> methodNames;      // method index -> how it is known
    bool codeRead = false;
};

// Operand kinds of the AVM2 instructions.
enum Operands : uint8_t { None, OneU30, TwoU30, OneU8, Branch, Switch, Debug, Unknown };

Operands OperandsOf(uint8_t op)
{
    switch (op) {
    case 0x24: case 0x65: return OneU8;  // pushbyte, getscopeobject
    case 0x04: case 0x05: case 0x06: case 0x08: case 0x25: case 0x2C: case 0x2D: case 0x2E: case 0x2F:
    case 0x31: case 0x40: case 0x41: case 0x42: case 0x49: case 0x53: case 0x55: case 0x56: case 0x58:
    case 0x59: case 0x5A: case 0x5C: case 0x5D: case 0x5E: case 0x5F: case 0x60: case 0x61: case 0x62:
    case 0x63: case 0x66: case 0x68: case 0x6A: case 0x6C: case 0x6D: case 0x6E: case 0x6F: case 0x80:
    case 0x86: case 0x92: case 0x94: case 0xB2: case 0xC2: case 0xC3: case 0xF0: case 0xF1: case 0xF2:
        return OneU30;
    case 0x32: case 0x43: case 0x44: case 0x45: case 0x46: case 0x4A: case 0x4C: case 0x4E: case 0x4F:
        return TwoU30;
    case 0x0C: case 0x0D: case 0x0E: case 0x0F: case 0x10: case 0x11: case 0x12: case 0x13: case 0x14:
    case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: case 0x1A:
        return Branch;
    case 0x1B: return Switch;
    case 0xEF: return Debug;
    default: break;
    }
    // The instructions without operands.
    if ((op >= 0x01 && op <= 0x03) || op == 0x07 || op == 0x09 || (op >= 0x1C && op <= 0x1E) ||
        (op >= 0x1F && op <= 0x23) || (op >= 0x26 && op <= 0x2B) || op == 0x30 || (op >= 0x35 && op <= 0x3E) ||
        op == 0x47 || op == 0x48 || (op >= 0x50 && op <= 0x52) || op == 0x57 || op == 0x64 ||
        (op >= 0x70 && op <= 0x78) || (op >= 0x81 && op <= 0x85) || op == 0x87 || op == 0x89 ||
        (op >= 0x90 && op <= 0x91) || op == 0x93 || (op >= 0x95 && op <= 0x97) || (op >= 0xA0 && op <= 0xAF) ||
        op == 0xB0 || op == 0xB1 || op == 0xB3 || op == 0xB4 || (op >= 0xC0 && op <= 0xC1) ||
        (op >= 0xC4 && op <= 0xC7) || (op >= 0xD0 && op <= 0xD7)) {
        return None;
    }
    return Unknown;
}

// The code of one method body; false when an instruction is not known.
bool ReadCode(const uint8_t* code, uint32_t length, uint32_t method, AbcFile& file)
{
    AbcReader r(code, length);
    while (r.Position() < length && !r.Failed()) {
        const uint8_t op = r.U8();
        switch (OperandsOf(op)) {
        case None: break;
        case OneU8: r.U8(); break;
        case OneU30: {
            const uint32_t value = r.U30();
            if (op == 0x2C) file.pushedBy[value].insert(method);
            break;
        }
        case TwoU30:
            r.U30();
            r.U30();
            break;
        case Branch: r.Skip(3); break;
        case Switch: {
            r.Skip(3);
            const uint32_t cases = r.U30();
            r.Skip((uint64_t{cases} + 1) * 3);
            break;
        }
        case Debug:
            r.U8();
            if (const uint32_t name = r.U30(); name != 0) file.names.insert(name);
            r.U8();
            r.U30();
            break;
        case Unknown: return false;
        }
    }
    return !r.Failed();
}

// Traits: the names they give and the methods they hold, told to `method` with the name.
template <typename OnMethod>
void ReadTraits(AbcReader& r, const std::vector<uint32_t>& multinameName, OnMethod onMethod)
{
    const uint32_t count = r.Count();
    for (uint32_t i = 0; i < count && !r.Failed(); ++i) {
        const uint32_t name = r.U30();
        const uint8_t kind = r.U8();
        const uint32_t nameString = name < multinameName.size() ? multinameName[name] : 0;
        switch (kind & 0x0F) {
        case 0:
        case 6:
            r.U30();
            r.U30();
            if (r.U30() != 0) r.U8();
            break;
        case 1:
        case 2:
        case 3:
            r.U30();
            onMethod(r.U30(), nameString);
            break;
        case 4:
        case 5:
            r.U30();
            r.U30();
            break;
        default: r.Skip(uint64_t{0xFFFFFFFF}); break;
        }
        if (kind & 0x40) {
            const uint32_t metadata = r.Count();
            for (uint32_t k = 0; k < metadata; ++k) r.U30();
        }
    }
}

std::string StringAt(const uint8_t* abc, const AbcFile& file, uint32_t index)
{
    if (index == 0 || index > file.strings.size()) return {};
    const AbcFile::Pooled& p = file.strings[index - 1];
    return std::string(reinterpret_cast<const char*>(abc + p.at), p.length);
}

// Reads the file: its string pool always (false when it cannot), the rest as far as it goes.
bool ReadAbc(const uint8_t* abc, uint32_t length, AbcFile& file)
{
    AbcReader r(abc, length);
    r.Skip(4);  // minor and major version
    for (uint32_t n = r.Count(), i = 1; i < n; ++i) r.U30();  // integers
    for (uint32_t n = r.Count(), i = 1; i < n; ++i) r.U30();  // unsigned integers
    if (const uint32_t n = r.Count(); n > 1) r.Skip(uint64_t{n - 1} * 8);  // doubles
    file.poolStart = r.Position();
    const uint32_t strings = r.Count();
    for (uint32_t i = 1; i < strings && !r.Failed(); ++i) {
        const uint32_t size = r.U30();
        const uint32_t at = r.Position();
        r.Skip(size);
        file.strings.push_back({at, size});
    }
    if (r.Failed()) return false;
    file.poolEnd = r.Position();

    // From here on what cannot be read only leaves the uses unknown.
    const auto name = [&](uint32_t index) {
        if (index != 0) file.names.insert(index);
    };
    for (uint32_t n = r.Count(), i = 1; i < n && !r.Failed(); ++i) {  // namespaces
        r.U8();
        name(r.U30());
    }
    for (uint32_t n = r.Count(), i = 1; i < n && !r.Failed(); ++i) {  // namespace sets
        for (uint32_t k = r.Count(), j = 0; j < k; ++j) r.U30();
    }
    std::vector<uint32_t> multinameName(1, 0);
    for (uint32_t n = r.Count(), i = 1; i < n && !r.Failed(); ++i) {
        const uint8_t kind = r.U8();
        uint32_t nameIndex = 0;
        switch (kind) {
        case 0x07:
        case 0x0D:
            r.U30();
            nameIndex = r.U30();
            break;
        case 0x0F:
        case 0x10: nameIndex = r.U30(); break;
        case 0x11:
        case 0x12: break;
        case 0x09:
        case 0x0E:
            nameIndex = r.U30();
            r.U30();
            break;
        case 0x1B:
        case 0x1C: r.U30(); break;
        case 0x1D: {
            r.U30();
            for (uint32_t k = r.Count(), j = 0; j < k; ++j) r.U30();
            break;
        }
        default: r.Skip(uint64_t{0xFFFFFFFF}); break;
        }
        name(nameIndex);
        multinameName.push_back(nameIndex);
    }
    const uint32_t methods = r.Count();
    for (uint32_t i = 0; i < methods && !r.Failed(); ++i) {
        const uint32_t params = r.Count();
        r.U30();
        for (uint32_t k = 0; k < params; ++k) r.U30();
        const uint32_t methodName = r.U30();
        name(methodName);
        const std::string shown = StringAt(abc, file, methodName);
        if (!shown.empty()) file.methodNames[i] = shown;
        const uint8_t flags = r.U8();
        if (flags & 0x08) {
            for (uint32_t k = r.Count(), j = 0; j < k; ++j) {
                r.U30();
                r.U8();
            }
        }
        if (flags & 0x80) {
            for (uint32_t k = 0; k < params; ++k) name(r.U30());
        }
    }
    for (uint32_t n = r.Count(), i = 0; i < n && !r.Failed(); ++i) {  // metadata
        name(r.U30());
        for (uint32_t k = r.Count(), j = 0; j < k; ++j) {
            name(r.U30());
            name(r.U30());
        }
    }
    const uint32_t classes = r.Count();
    std::vector<std::string> classNames;
    for (uint32_t i = 0; i < classes && !r.Failed(); ++i) {
        const uint32_t instanceName = r.U30();
        const std::string cls = StringAt(abc, file, instanceName < multinameName.size() ? multinameName[instanceName] : 0);
        classNames.push_back(cls.empty() ? "class " + std::to_string(i) : cls);
        r.U30();
        const uint8_t flags = r.U8();
        if (flags & 0x08) r.U30();
        for (uint32_t k = r.Count(), j = 0; j < k; ++j) r.U30();
        file.methodNames[r.U30()] = classNames.back() + " constructor";
        ReadTraits(r, multinameName, [&](uint32_t method, uint32_t traitName) {
            file.methodNames[method] = classNames.back() + "/" + StringAt(abc, file, traitName);
        });
    }
    for (uint32_t i = 0; i < classes && !r.Failed(); ++i) {
        file.methodNames[r.U30()] = classNames[i] + " static initialiser";
        ReadTraits(r, multinameName, [&](uint32_t method, uint32_t traitName) {
            file.methodNames[method] = classNames[i] + "." + StringAt(abc, file, traitName);
        });
    }
    for (uint32_t n = r.Count(), i = 0; i < n && !r.Failed(); ++i) {  // scripts
        const uint32_t init = r.U30();
        if (!file.methodNames.count(init)) file.methodNames[init] = "script " + std::to_string(i) + " initialiser";
        ReadTraits(r, multinameName, [&](uint32_t method, uint32_t traitName) {
            if (!file.methodNames.count(method)) file.methodNames[method] = StringAt(abc, file, traitName);
        });
    }
    const uint32_t bodies = r.Count();
    bool allRead = !r.Failed();
    for (uint32_t i = 0; i < bodies && !r.Failed(); ++i) {
        const uint32_t method = r.U30();
        r.U30();
        r.U30();
        r.U30();
        r.U30();
        const uint32_t codeLength = r.U30();
        const uint32_t codeAt = r.Position();
        r.Skip(codeLength);
        if (r.Failed()) break;
        if (!ReadCode(abc + codeAt, codeLength, method, file)) allRead = false;
        for (uint32_t k = r.Count(), j = 0; j < k; ++j) {
            for (int f = 0; f < 4; ++f) r.U30();
            name(r.U30());
        }
        ReadTraits(r, multinameName, [](uint32_t, uint32_t) {});
    }
    file.codeRead = allRead && !r.Failed();
    return true;
}

std::string MethodLabel(const AbcFile& file, uint32_t method)
{
    const auto it = file.methodNames.find(method);
    if (it != file.methodNames.end() && !it->second.empty()) return it->second;
    return "method " + std::to_string(method);
}

void PutU30(std::vector<uint8_t>& out, uint32_t value)
{
    do {
        const uint8_t low = value & 0x7F;
        value >>= 7;
        out.push_back(static_cast<uint8_t>(low | (value ? 0x80 : 0)));
    } while (value);
}

// Every DoABC record at the top level: its offset, header and where its ABC file starts.
struct AbcRecord {
    uint32_t offset;
    TagHeader header;
    uint32_t abcAt;  // in the movie
    uint32_t abcLength;
    std::string name;
};

std::vector<AbcRecord> FindAbcRecords(const uint8_t* movie, uint32_t size)
{
    std::vector<AbcRecord> found;
    if (size < 8 || movie[0] != 'F' || movie[1] != 'W' || movie[2] != 'S') return found;
    const int32_t first = FindFirstTag(movie, size);
    if (first < 0) return found;
    TagWalk walk(movie, size, static_cast<uint32_t>(first));
    while (walk.Next()) {
        if (walk.Code() == TagEnd) break;
        if (walk.Code() != TagDoAbc && walk.Code() != kTagDoAbc1) continue;
        const uint32_t bodyAt = walk.Offset() + walk.Header().headerSize;
        AbcRecord record{walk.Offset(), walk.Header(), bodyAt, walk.Length(), {}};
        if (walk.Code() == TagDoAbc) {
            BodyReader reader = walk.Reader();
            reader.Skip(4);
            record.name = reader.String();
            if (reader.Overrun()) continue;
            record.abcAt = bodyAt + reader.Position();
            record.abcLength = walk.Length() - reader.Position();
        }
        found.push_back(std::move(record));
    }
    return found;
}

std::vector<AbcString> StringsOf(const uint8_t* movie, const AbcRecord& record, uint32_t tag, AbcFile& file)
{
    std::vector<AbcString> out;
    const uint8_t* abc = movie + record.abcAt;
    if (!ReadAbc(abc, record.abcLength, file)) return out;
    for (uint32_t i = 0; i < file.strings.size(); ++i) {
        AbcString s;
        s.tag = tag;
        s.abcName = record.name;
        s.index = i + 1;
        s.text = StringAt(abc, file, i + 1);
        s.at = record.abcAt + file.strings[i].at;
        s.name = file.names.count(i + 1) != 0;
        s.codeRead = file.codeRead;
        if (const auto it = file.pushedBy.find(i + 1); it != file.pushedBy.end()) {
            for (uint32_t m : it->second) s.pushedBy.push_back(MethodLabel(file, m));
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

bool AbcString::LooksLikeUrl() const
{
    std::string lower = text.substr(0, 8);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const char* prefix : {"http://", "https://", "ftp://", "mailto:", "//"}) {
        if (lower.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

std::string AbcStringContext(const AbcString& s)
{
    return "abc:" + std::to_string(s.tag) + ":" + std::to_string(s.index);
}

std::vector<AbcString> ListAbcStrings(const uint8_t* movie, uint32_t size)
{
    std::vector<AbcString> all;
    const std::vector<AbcRecord> records = FindAbcRecords(movie, size);
    for (uint32_t t = 0; t < records.size(); ++t) {
        AbcFile file;
        for (AbcString& s : StringsOf(movie, records[t], t, file)) all.push_back(std::move(s));
    }
    return all;
}

AbcStringRewrite RewriteAbcStrings(const uint8_t* movie, uint32_t size, const AbcStringMapping& mapping)
{
    AbcStringRewrite result;
    const std::vector<AbcRecord> records = FindAbcRecords(movie, size);
    std::vector<uint8_t> out;
    uint32_t copied = 0;
    for (uint32_t t = 0; t < records.size(); ++t) {
        const AbcRecord& record = records[t];
        AbcFile file;
        const std::vector<AbcString> strings = StringsOf(movie, record, t, file);
        std::vector<std::optional<std::string>> to(strings.size());
        bool changed = false;
        for (size_t i = 0; i < strings.size(); ++i) {
            to[i] = mapping(strings[i]);
            if (!to[i] || *to[i] == strings[i].text) {
                to[i].reset();
                continue;
            }
            result.changes.push_back({strings[i], *to[i]});
            changed = true;
        }
        if (!changed) continue;
        // The pool again: its count and every string with its length.
        std::vector<uint8_t> pool;
        PutU30(pool, static_cast<uint32_t>(strings.size() + 1));
        for (size_t i = 0; i < strings.size(); ++i) {
            const std::string& text = to[i] ? *to[i] : strings[i].text;
            PutU30(pool, static_cast<uint32_t>(text.size()));
            pool.insert(pool.end(), text.begin(), text.end());
        }
        const uint32_t poolAt = record.abcAt + file.poolStart;
        const uint32_t poolEnd = record.abcAt + file.poolEnd;
        const uint32_t recordEnd = record.offset + record.header.headerSize + record.header.length;
        std::vector<uint8_t> body(movie + record.offset + record.header.headerSize, movie + poolAt);
        body.insert(body.end(), pool.begin(), pool.end());
        body.insert(body.end(), movie + poolEnd, movie + recordEnd);
        if (body.size() > 0xFFFFFFF0u) {
            result.refused.push_back("the ABC file of DoABC record " + std::to_string(t) + " would be too long");
            continue;
        }
        out.insert(out.end(), movie + copied, movie + record.offset);
        PutTagHeader(out, record.header.code, static_cast<uint32_t>(body.size()), record.header.longForm);
        out.insert(out.end(), body.begin(), body.end());
        copied = recordEnd;
    }
    if (result.changes.empty() || !result.refused.empty()) return result;
    out.insert(out.end(), movie + copied, movie + size);
    const uint32_t length = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[kFileLengthAt + i] = static_cast<uint8_t>(length >> (8 * i));
    result.movie = std::move(out);
    return result;
}
