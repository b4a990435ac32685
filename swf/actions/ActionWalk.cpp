#include "swf/actions/ActionWalk.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "swf/format/BitCodec.h"
#include "swf/format/RecordLayout.h"
#include "swf/format/SwfContainer.h"
#include "swf/format/TagCode.h"

namespace {

// Sprites are not defined inside sprites; a movie that does so anyway is walked this deep.
constexpr int kMaxSpriteDepth = 4;

// Clip event flags are 16 bits wide up to SWF 5, 32 bits from SWF 6; ClipEventKeyPress is
// then the second bit of the third byte, and its record carries a key code.
constexpr int kLastShortEventFlagsVersion = 5;
constexpr uint32_t kClipEventKeyPress = 0x00020000;

// The record again with a new body: the long header when the old one was long or the body
// needs it.
void PutRecord(std::vector<uint8_t>& out, uint16_t code, bool longForm, const std::vector<uint8_t>& body)
{
    PutTagHeader(out, code, static_cast<uint32_t>(body.size()), longForm);
    PutBytes(out, body.data(), body.size());
}

// Bytes of a filter of the surface filter list after its id byte; 0 for an unknown filter.
uint32_t FilterSize(uint8_t id, BodyReader& reader)
{
    switch (id) {
    case 0: return 23;  // drop shadow: colour, blur x and y, angle, distance, strength, flags
    case 1: return 9;   // blur: blur x and y, passes
    case 2: return 15;  // glow: colour, blur x and y, strength, flags
    case 3: return 27;  // bevel: two colours, blur x and y, angle, distance, strength, flags
    case 4:             // gradient glow and gradient bevel: n colours and n ratios, then
    case 7: {           // blur x and y, angle, distance, strength, flags
        BodyReader peek = reader;
        const uint32_t colours = peek.U8();
        return 1 + 5 * colours + 19;
    }
    case 5: {  // convolution: x, y, divisor, bias, x * y factors, default colour, flags
        BodyReader peek = reader;
        const uint32_t x = peek.U8();
        const uint32_t y = peek.U8();
        return 2 + 8 + 4 * x * y + 4 + 1;
    }
    case 6: return 80;  // colour matrix: 20 floats
    default: return 0;
    }
}

// Moves the reader past a MATRIX or a CXFORMWITHALPHA read bit by bit.
template <typename ReadBits>
void SkipBits(BodyReader& reader, ReadBits read)
{
    BitReader bits(reader.Here(), reader.Remaining());
    read(bits);
    bits.AlignToByte();
    if (bits.Overrun()) {
        reader.Skip(uint64_t{reader.Remaining()} + 1);
        return;
    }
    reader.Skip(static_cast<uint32_t>(bits.BytePosition()));
}

class MovieActionWalk {
public:
    MovieActionWalk(ActionBlockVisitor& visitor, int version) : visitor_(visitor), version_(version) {}

    // The tag records of one timeline from `first` on, up to its End tag. True, with the
    // records again in `out` (the End tag and what follows it included), when some changed.
    bool Timeline(const uint8_t* data, uint32_t size, uint32_t first, int32_t sprite, int depth,
                  std::vector<uint8_t>& out)
    {
        // The records that changed, by offset, with their new bodies.
        std::vector<std::pair<uint32_t, std::vector<uint8_t>>> changed;
        uint32_t frame = 1;
        TagWalk walk(data, size, first);
        while (walk.Next()) {
            const uint16_t code = walk.Code();
            if (code == TagEnd) break;
            if (code == TagShowFrame) {
                ++frame;
                continue;
            }
            ActionPlace place;
            place.tag = code;
            place.frame = frame;
            place.sprite = sprite;
            std::vector<uint8_t> body;
            if (Record(place, walk.Body(), walk.Length(), depth, body)) {
                changed.emplace_back(walk.Offset(), std::move(body));
            }
        }
        if (changed.empty()) return false;

        out.clear();
        uint32_t copied = first;
        for (auto& [offset, body] : changed) {
            PutBytes(out, data + copied, offset - copied);
            TagHeader header;
            ReadTagHeader(data + offset, size - offset, header);
            PutRecord(out, header.code, header.longForm, body);
            copied = offset + header.headerSize + header.length;
        }
        PutBytes(out, data + copied, size - copied);
        return true;
    }

    bool Button2Body(const uint8_t* body, uint32_t length, std::vector<uint8_t>& out)
    {
        ActionPlace place;
        place.tag = TagDefineButton2;
        return Button2(place, body, length, out);
    }

private:
    // One record; true with its new body when a block in it changed.
    bool Record(ActionPlace& place, const uint8_t* body, uint32_t length, int depth, std::vector<uint8_t>& out)
    {
        switch (place.tag) {
        case TagDoAction: return Whole(place, body, length, 0, out);
        case TagDoInitAction: {
            BodyReader reader(body, length);
            const uint16_t id = reader.U16();
            if (reader.Overrun()) return false;
            place.id = id;
            return Whole(place, body, length, 2, out);
        }
        case TagDefineButton: return Button(place, body, length, out);
        case TagDefineButton2: return Button2(place, body, length, out);
        case TagPlaceObject2:
        case TagPlaceObject3: return Placement(place, body, length, out);
        case TagDefineSprite: return Sprite(body, length, depth, out);
        default: return false;
        }
    }

    // A record whose block runs from `at` to its end.
    bool Whole(const ActionPlace& place, const uint8_t* body, uint32_t length, uint32_t at, std::vector<uint8_t>& out)
    {
        std::vector<uint8_t> block;
        if (!visitor_.Block(place, body + at, length - at, true, block)) return false;
        out.assign(body, body + at);
        PutBytes(out, block.data(), block.size());
        return true;
    }

    bool Button(ActionPlace& place, const uint8_t* body, uint32_t length, std::vector<uint8_t>& out)
    {
        BodyReader reader(body, length);
        place.id = reader.U16();
        // The button records (flags, character, depth, MATRIX) up to their 0 end byte.
        for (;;) {
            const uint8_t flags = reader.U8();
            if (reader.Overrun() || flags == 0) break;
            reader.Skip(4);
            SkipBits(reader, [](BitReader& bits) { ReadMatrix(bits); });
        }
        if (reader.Overrun()) return false;
        return Whole(place, body, length, reader.Position(), out);
    }

    // Collects the condition records as the layout's walk finds them.
    class Conditions final : public ButtonActionVisitor {
    public:
        bool Condition(uint32_t at, uint32_t, uint16_t size) override
        {
            records.emplace_back(at, size);
            return true;
        }
        void Action(uint8_t, BodyReader) override {}
        void ConditionEnd() override {}
        std::vector<std::pair<uint32_t, uint16_t>> records;
    };

    bool Button2(ActionPlace& place, const uint8_t* body, uint32_t length, std::vector<uint8_t>& out)
    {
        BodyReader reader(body, length);
        place.id = reader.U16();
        if (reader.Overrun()) return false;
        Conditions conditions;
        const bool whole = WalkButtonActions(body, length, conditions);

        std::vector<std::optional<std::vector<uint8_t>>> blocks(conditions.records.size());
        bool anyChanged = false;
        for (size_t i = 0; i < conditions.records.size(); ++i) {
            const auto [at, size] = conditions.records[i];
            if (size != 0 && size < kCondActionHeader) continue;
            const uint64_t end = size != 0 ? std::min<uint64_t>(uint64_t{at} + size, length) : length;
            if (at + kCondActionHeader > end) continue;
            std::vector<uint8_t> block;
            const uint32_t blockAt = at + kCondActionHeader;
            if (visitor_.Block(place, body + blockAt, static_cast<uint32_t>(end - blockAt), whole, block)) {
                blocks[i] = std::move(block);
                anyChanged = true;
            }
        }
        if (!anyChanged || !whole) return false;

        // Everything up to the first condition stays; each condition gets the distance to
        // the next one as it is now (the last one keeps its 0).
        std::vector<uint8_t> rebuilt(body, body + conditions.records[0].first);
        for (size_t i = 0; i < conditions.records.size(); ++i) {
            const auto [at, size] = conditions.records[i];
            const uint32_t blockAt = at + kCondActionHeader;
            const uint32_t end = size != 0 ? at + size : length;
            const size_t blockLength = blocks[i] ? blocks[i]->size() : end - blockAt;
            const size_t newSize = size == 0 ? 0 : kCondActionHeader + blockLength;
            if (newSize > 0xFFFF) {
                visitor_.Refused(place, "a condition action would be " + std::to_string(newSize) +
                                            " bytes long, more than its 16-bit size holds");
                return false;
            }
            PutLe(rebuilt, static_cast<uint32_t>(newSize), 2);
            PutBytes(rebuilt, body + at + 2, 2);
            if (blocks[i]) {
                PutBytes(rebuilt, blocks[i]->data(), blocks[i]->size());
            } else {
                PutBytes(rebuilt, body + blockAt, end - blockAt);
            }
        }
        out = std::move(rebuilt);
        return true;
    }

    // Moves the reader to the clip actions of a PlaceObject2 or PlaceObject3 body; false
    // when it has none or they cannot be found.
    bool FindClipActions(ActionPlace& place, BodyReader& reader)
    {
        const uint8_t flags = reader.U8();
        const uint8_t flags2 = place.tag == TagPlaceObject3 ? reader.U8() : 0;
        reader.Skip(2);  // depth
        if (place.tag == TagPlaceObject3 &&
            ((flags2 & PlaceHasClassName) || ((flags2 & PlaceHasImage) && (flags & PlaceHasCharacter)))) {
            reader.String();
        }
        if (flags & PlaceHasCharacter) place.id = reader.U16();
        if (reader.Overrun() || !(flags & PlaceHasClipActions)) return false;
        if (flags & PlaceHasMatrix) SkipBits(reader, [](BitReader& bits) { ReadMatrix(bits); });
        if (flags & PlaceHasColorTransform) SkipBits(reader, [](BitReader& bits) { ReadColorTransform(bits); });
        if (flags & PlaceHasRatio) reader.Skip(2);
        if (flags & PlaceHasName) reader.String();
        if (flags & PlaceHasClipDepth) reader.Skip(2);
        if (flags2 & PlaceHasFilterList) {
            const uint32_t count = reader.U8();
            for (uint32_t i = 0; i < count && !reader.Overrun(); ++i) {
                const uint32_t size = FilterSize(reader.U8(), reader);
                if (size == 0) return false;
                reader.Skip(size);
            }
        }
        if (flags2 & PlaceHasBlendMode) reader.Skip(1);
        if (flags2 & PlaceHasCacheAsBitmap) reader.Skip(1);
        if (flags2 & PlaceHasVisible) reader.Skip(1);
        if (flags2 & PlaceHasOpaqueBackground) reader.Skip(4);
        return !reader.Overrun();
    }

    bool Placement(ActionPlace& place, const uint8_t* body, uint32_t length, std::vector<uint8_t>& out)
    {
        BodyReader reader(body, length);
        if (!FindClipActions(place, reader)) return false;
        const int flagBytes = version_ <= kLastShortEventFlagsVersion ? 2 : 4;
        const auto eventFlags = [&] { return flagBytes == 2 ? uint32_t{reader.U16()} : reader.U32(); };
        // Reserved, then the events of all the records together.
        reader.Skip(2);
        eventFlags();
        const uint32_t recordsAt = reader.Position();

        struct ClipRecord {
            uint32_t sizeAt;
            uint32_t blockAt;
            uint32_t end;
            std::optional<std::vector<uint8_t>> block;
        };
        std::vector<ClipRecord> records;
        bool whole = true;
        for (;;) {
            const uint32_t flags = eventFlags();
            if (reader.Overrun()) {
                whole = false;
                break;
            }
            if (flags == 0) break;
            const uint32_t sizeAt = reader.Position();
            const uint32_t size = reader.U32();
            const uint64_t end = uint64_t{reader.Position()} + size;
            if (reader.Overrun() || end > length) {
                whole = false;
                break;
            }
            const uint32_t keyCode = (flags & kClipEventKeyPress) && flagBytes == 4 ? 1 : 0;
            if (keyCode > size) {
                whole = false;
                break;
            }
            records.push_back({sizeAt, reader.Position() + keyCode, static_cast<uint32_t>(end), {}});
            reader.Seek(end);
        }

        bool anyChanged = false;
        for (ClipRecord& r : records) {
            std::vector<uint8_t> block;
            if (visitor_.Block(place, body + r.blockAt, r.end - r.blockAt, whole, block)) {
                r.block = std::move(block);
                anyChanged = true;
            }
        }
        if (!anyChanged || !whole) return false;

        // The clip action records again, each with the size of its key code and actions as
        // they are now; what follows the last one (its end flag) stays.
        std::vector<uint8_t> rebuilt(body, body + recordsAt);
        uint32_t copied = recordsAt;
        for (ClipRecord& r : records) {
            PutBytes(rebuilt, body + copied, r.sizeAt - copied);
            const size_t blockLength = r.block ? r.block->size() : r.end - r.blockAt;
            const uint64_t newSize = uint64_t{r.blockAt - (r.sizeAt + 4)} + blockLength;
            PutLe(rebuilt, static_cast<uint32_t>(newSize), 4);
            PutBytes(rebuilt, body + r.sizeAt + 4, r.blockAt - (r.sizeAt + 4));
            if (r.block) {
                PutBytes(rebuilt, r.block->data(), r.block->size());
            } else {
                PutBytes(rebuilt, body + r.blockAt, r.end - r.blockAt);
            }
            copied = r.end;
        }
        PutBytes(rebuilt, body + copied, length - copied);
        out = std::move(rebuilt);
        return true;
    }

    bool Sprite(const uint8_t* body, uint32_t length, int depth, std::vector<uint8_t>& out)
    {
        // The sprite id and its frame count come before its control tags.
        constexpr uint32_t kSpriteHeader = 4;
        if (length < kSpriteHeader || depth >= kMaxSpriteDepth) return false;
        const int32_t sprite = body[0] | body[1] << 8;
        // The offsets of the sprite's records count from its body's start.
        std::vector<uint8_t> records;
        if (!Timeline(body, length, kSpriteHeader, sprite, depth + 1, records)) return false;
        out.assign(body, body + kSpriteHeader);
        PutBytes(out, records.data(), records.size());
        return true;
    }

    ActionBlockVisitor& visitor_;
    int version_;
};

}  // namespace

const char* ActionTagName(uint16_t tag)
{
    return TagName(tag);
}

std::string DescribePlace(const ActionPlace& place)
{
    std::string text = ActionTagName(place.tag);
    if (place.id >= 0) {
        if (place.tag == TagPlaceObject2 || place.tag == TagPlaceObject3) {
            text += " of character " + std::to_string(place.id);
        } else if (place.tag == TagDoInitAction) {
            text += " of sprite " + std::to_string(place.id);
        } else {
            text += " " + std::to_string(place.id);
        }
    }
    text += " in frame " + std::to_string(place.frame);
    if (place.sprite >= 0) text += " of sprite " + std::to_string(place.sprite);
    return text;
}

ActionBlockRecords ReadActionRecords(const uint8_t* block, uint32_t length)
{
    ActionBlockRecords records;
    BodyReader reader(block, length);
    while (reader.Remaining() > 0) {
        ActionRecord action;
        action.offset = reader.Position();
        action.code = reader.U8();
        if (action.code == kActionEnd) {
            records.end = reader.Position();
            return records;
        }
        if (action.code >= kActionWithData) {
            action.dataLength = reader.U16();
            if (reader.Overrun() || !reader.Holds(action.dataLength)) {
                records.whole = false;
                records.end = length;
                return records;
            }
        }
        action.dataAt = reader.Position();
        reader.Skip(action.dataLength);
        records.actions.push_back(action);
    }
    records.end = length;
    return records;
}

bool WalkMovieActions(const uint8_t* movie, uint32_t size, ActionBlockVisitor& visitor, std::vector<uint8_t>& result)
{
    // Only an uncompressed movie has its tag records in the open.
    if (size < 3 || movie[0] != 'F' || movie[1] != 'W' || movie[2] != 'S') return false;
    const int32_t first = FindFirstTag(movie, size);
    if (first < 0) return false;
    MovieActionWalk walk(visitor, movie[3]);
    std::vector<uint8_t> tags;
    if (!walk.Timeline(movie, size, static_cast<uint32_t>(first), -1, 0, tags)) return false;
    result.assign(movie, movie + first);
    PutBytes(result, tags.data(), tags.size());
    PatchLe(result.data() + kSwfFileLengthOffset, static_cast<uint32_t>(result.size()), 4);
    return true;
}

bool WalkButton2Actions(const uint8_t* body, uint32_t length, ActionBlockVisitor& visitor, std::vector<uint8_t>& result)
{
    // The version only matters for clip actions.
    MovieActionWalk walk(visitor, 0);
    return walk.Button2Body(body, length, result);
}

// ---- offsets inside a block ----

BlockOffsets::BlockOffsets(const ActionBlockRecords& records, const std::vector<uint32_t>& newLength)
    : records_(records)
{
    int64_t shift = 0;
    for (size_t i = 0; i < records.actions.size(); ++i) {
        const ActionRecord& a = records.actions[i];
        newOffset_.push_back(a.offset + shift);
        const int64_t oldLength = a.End() - a.offset;
        changed_.push_back(newLength[i] != oldLength);
        shift += int64_t{newLength[i]} - oldLength;
    }
    newOffset_.push_back(records.end + shift);
}

bool BlockOffsets::Map(int64_t oldPosition, int64_t& newPosition) const
{
    const auto& actions = records_.actions;
    if (actions.empty() || oldPosition <= actions.front().offset) {
        newPosition = oldPosition;
        return true;
    }
    // The end flag and what follows the last action shift with all the changes.
    if (oldPosition >= actions.back().End()) {
        newPosition = oldPosition + (newOffset_.back() - records_.end);
        return true;
    }
    // The action the position falls in: the last one starting at or before it.
    const auto it = std::upper_bound(actions.begin(), actions.end(), oldPosition,
                                     [](int64_t p, const ActionRecord& a) { return p < a.offset; });
    const size_t i = static_cast<size_t>(it - actions.begin()) - 1;
    const int64_t inside = oldPosition - actions[i].offset;
    if (inside != 0 && changed_[i]) return false;
    newPosition = newOffset_[i] + inside;
    return true;
}

namespace {

uint32_t GetLe16(const uint8_t* p)
{
    return p[0] | static_cast<uint32_t>(p[1]) << 8;
}

}  // namespace

bool FixBranches(const uint8_t* oldBlock, const ActionBlockRecords& records, const BlockOffsets& offsets,
                 std::vector<uint8_t>& newBlock, std::string& why, const char* changing)
{
    for (const ActionRecord& a : records.actions) {
        // Sizes and offsets count from the end of the action that holds them.
        const int64_t from = a.End();
        BodyReader data(oldBlock + a.dataAt, a.dataLength);
        // Offsets in the action's data of the 16-bit fields, and whether each is signed.
        std::vector<uint32_t> fields;
        bool branch = false;
        switch (a.code) {
        case kActionJump:
        case kActionIf:
            branch = true;
            fields.push_back(0);
            break;
        case kActionWith: fields.push_back(0); break;
        case kActionDefineFunction: {
            data.String();
            const uint32_t count = data.U16();
            for (uint32_t i = 0; i < count && !data.Overrun(); ++i) data.String();
            fields.push_back(data.Position());
            break;
        }
        case kActionDefineFunction2: {
            data.String();
            const uint32_t count = data.U16();
            data.Skip(3);  // register count, flags
            for (uint32_t i = 0; i < count && !data.Overrun(); ++i) {
                data.Skip(1);
                data.String();
            }
            fields.push_back(data.Position());
            break;
        }
        case kActionTry: fields = {1, 3, 5}; break;
        default: continue;
        }
        if (data.Overrun() || fields.back() + 2 > a.dataLength) {
            why = std::string("an action ") + (branch ? "branch" : "block size") + " at offset " +
                  std::to_string(a.offset) + " cannot be read";
            return false;
        }
        int64_t newFrom = 0;
        offsets.Map(from, newFrom);  // an action's end is always a boundary
        int64_t oldAt = from;        // where the next size counts from (Try's blocks follow each other)
        int64_t newAt = newFrom;
        for (uint32_t field : fields) {
            const uint32_t raw = GetLe16(oldBlock + a.dataAt + field);
            const int64_t value = branch ? static_cast<int16_t>(raw) : int64_t{raw};
            int64_t newTarget = 0;
            if (!offsets.Map(oldAt + value, newTarget)) {
                why = std::string(branch ? "the branch" : "the code block") + " of the action at offset " +
                      std::to_string(a.offset) + " ends inside " + changing;
                return false;
            }
            const int64_t newValue = newTarget - newAt;
            if (branch ? (newValue < INT16_MIN || newValue > INT16_MAX) : (newValue < 0 || newValue > 0xFFFF)) {
                why = std::string(branch ? "the branch" : "the code block") + " of the action at offset " +
                      std::to_string(a.offset) + " would span " + std::to_string(newValue) +
                      " bytes, more than its 16-bit field holds";
                return false;
            }
            int64_t newActionAt = 0;
            offsets.Map(a.offset, newActionAt);
            const int64_t fieldAt = newActionAt + 3 + field;
            PatchLe(newBlock.data() + fieldAt, static_cast<uint32_t>(newValue), 2);
            if (!branch) {
                oldAt += value;
                newAt = newTarget;
            }
        }
    }
    return true;
}

bool RewriteActionData(const uint8_t* block, uint32_t length, const ActionBlockRecords& records,
                       const std::vector<std::optional<std::vector<uint8_t>>>& newData, std::vector<uint8_t>& out,
                       std::string& why, const char* changing)
{
    std::vector<uint32_t> newLength(records.actions.size());
    out.clear();
    out.reserve(length + 64);
    for (size_t i = 0; i < records.actions.size(); ++i) {
        const ActionRecord& a = records.actions[i];
        if (!newData[i]) {
            newLength[i] = a.End() - a.offset;
            out.insert(out.end(), block + a.offset, block + a.End());
            continue;
        }
        const std::vector<uint8_t>& data = *newData[i];
        out.push_back(a.code);
        PutLe(out, static_cast<uint32_t>(data.size()), 2);
        out.insert(out.end(), data.begin(), data.end());
        newLength[i] = 3 + static_cast<uint32_t>(data.size());
    }
    // The end flag and anything after it stay as they were.
    const uint32_t tail = records.actions.empty() ? 0 : records.actions.back().End();
    out.insert(out.end(), block + tail, block + length);
    const BlockOffsets offsets(records, newLength);
    return FixBranches(block, records, offsets, out, why, changing);
}
