#include "swf/actions/UrlRewrite.h"

#include <cstring>
#include <utility>

#include "swf/actions/ActionCodes.h"
#include "swf/format/RecordLayout.h"

namespace {

// The string at the reader's position up to its 0 byte; nothing when it has none.
std::optional<std::string> EndedString(BodyReader& reader)
{
    const uint32_t end = reader.StringEnd();
    if (end == reader.Length()) {
        reader.Skip(uint64_t{reader.Remaining()} + 1);
        return {};
    }
    return reader.String();
}

// The URL and target of an ActionGetURL's data; what runs off the data without its 0 byte
// is given as far as it goes.
void ReadGetUrl(BodyReader data, GetUrlEntry& entry)
{
    entry.url = data.String();
    entry.target = data.String();
}

// The values the Push actions just before an action leave on the stack, as far as they
// are string literals.
class PushedLiterals {
public:
    void Action(const uint8_t* block, const ActionRecord& a)
    {
        if (a.code == kActionConstantPool) {
            ReadPool(BodyReader(block + a.dataAt, a.dataLength));
            return;
        }
        if (a.code == kActionGetVariable && !stack_.empty()) {
            // The name on top becomes the variable's value, not known here.
            stack_.back().reset();
            return;
        }
        if (a.code != kActionPush) {
            stack_.clear();
            return;
        }
        BodyReader data(block + a.dataAt, a.dataLength);
        while (data.Remaining() > 0) {
            const uint8_t type = data.U8();
            std::optional<std::string> value;
            switch (type) {
            case PushString: value = EndedString(data); break;
            case PushFloat:
            case PushInteger: data.Skip(4); break;
            case PushNull:
            case PushUndefined: break;
            case PushRegister:
            case PushBoolean: data.Skip(1); break;
            case PushDouble: data.Skip(8); break;
            case PushConstant8: value = Constant(data.U8()); break;
            case PushConstant16: value = Constant(data.U16()); break;
            default: data.Skip(uint64_t{data.Remaining()} + 1); break;
            }
            if (data.Overrun()) {
                stack_.clear();
                return;
            }
            stack_.push_back(std::move(value));
        }
    }
    // The value `depth` entries below the top (0 for the top).
    std::optional<std::string> Below(size_t depth) const
    {
        if (depth >= stack_.size()) return {};
        return stack_[stack_.size() - 1 - depth];
    }

private:
    void ReadPool(BodyReader data)
    {
        pool_.clear();
        const uint32_t count = data.U16();
        for (uint32_t i = 0; i < count; ++i) {
            std::optional<std::string> entry = EndedString(data);
            if (!entry) break;
            pool_.push_back(std::move(*entry));
        }
    }
    std::optional<std::string> Constant(uint32_t index) const
    {
        if (index >= pool_.size()) return {};
        return pool_[index];
    }

    std::vector<std::optional<std::string>> stack_;
    std::vector<std::string> pool_;
};

class UrlLister final : public ActionBlockVisitor {
public:
    bool Block(const ActionPlace& place, const uint8_t* block, uint32_t length, bool, std::vector<uint8_t>&) override
    {
        const ActionBlockRecords records = ReadActionRecords(block, length);
        PushedLiterals pushed;
        for (const ActionRecord& a : records.actions) {
            if (a.code == kActionGetUrl) {
                GetUrlEntry entry;
                entry.place = place;
                ReadGetUrl(BodyReader(block + a.dataAt, a.dataLength), entry);
                entries.push_back(std::move(entry));
            } else if (a.code == kActionGetUrl2) {
                // The target is on top of the stack, the URL below it.
                GetUrlEntry entry;
                entry.place = place;
                entry.dynamic = true;
                entry.target = pushed.Below(0);
                entry.url = pushed.Below(1);
                entries.push_back(std::move(entry));
            }
            pushed.Action(block, a);
        }
        return false;
    }
    void Refused(const ActionPlace&, const std::string&) override {}

    std::vector<GetUrlEntry> entries;
};

class UrlRewriter final : public ActionBlockVisitor {
public:
    UrlRewriter(const UrlMapping& mapping, UrlRewrite& result) : mapping_(mapping), result_(result) {}

    bool Block(const ActionPlace& place, const uint8_t* block, uint32_t length, bool editable,
               std::vector<uint8_t>& replacement) override
    {
        const ActionBlockRecords records = ReadActionRecords(block, length);
        std::vector<std::optional<std::string>> newUrls(records.actions.size());
        std::vector<UrlChange> changes;
        bool changed = false;
        std::string malformed;
        for (size_t i = 0; i < records.actions.size(); ++i) {
            const ActionRecord& a = records.actions[i];
            if (a.code != kActionGetUrl) continue;
            GetUrlEntry entry;
            entry.place = place;
            ReadGetUrl(BodyReader(block + a.dataAt, a.dataLength), entry);
            std::optional<std::string> url = mapping_(entry);
            if (!url || *url == *entry.url) continue;
            // The URL and the target must both be ended inside the action's data.
            const uint8_t* data = block + a.dataAt;
            const void* urlEnd = std::memchr(data, 0, a.dataLength);
            const size_t urlBytes = urlEnd ? static_cast<const uint8_t*>(urlEnd) - data : a.dataLength;
            if (!urlEnd || !std::memchr(data + urlBytes + 1, 0, a.dataLength - urlBytes - 1)) {
                malformed = "a get-URL action at offset " + std::to_string(a.offset) + " does not end its strings";
                continue;
            }
            const uint64_t dataLength = uint64_t{url->size()} + 1 + (a.dataLength - urlBytes - 1);
            if (dataLength > 0xFFFF) {
                malformed = "the get-URL action at offset " + std::to_string(a.offset) + " would be " +
                            std::to_string(dataLength) + " bytes long, more than its 16-bit length holds";
                continue;
            }
            changes.push_back({place, *entry.url, *url, *entry.target});
            newUrls[i] = std::move(url);
            changed = true;
        }
        if (!malformed.empty()) return Refuse(place, malformed);
        if (!changed) return false;
        if (!editable || !records.whole) return Refuse(place, "its actions do not lie whole in the movie");

        std::vector<std::optional<std::vector<uint8_t>>> newData(records.actions.size());
        for (size_t i = 0; i < records.actions.size(); ++i) {
            if (!newUrls[i]) continue;
            // The new URL, then the action's own target and whatever its data holds after it.
            const ActionRecord& a = records.actions[i];
            const uint8_t* data = block + a.dataAt;
            const size_t urlBytes = static_cast<const uint8_t*>(std::memchr(data, 0, a.dataLength)) - data;
            std::vector<uint8_t>& d = newData[i].emplace(newUrls[i]->begin(), newUrls[i]->end());
            d.push_back(0);
            d.insert(d.end(), data + urlBytes + 1, data + a.dataLength);
        }
        std::vector<uint8_t> out;
        std::string why;
        if (!RewriteActionData(block, length, records, newData, out, why, "a get-URL action that changes length")) {
            return Refuse(place, why);
        }
        for (UrlChange& c : changes) result_.changes.push_back(std::move(c));
        replacement = std::move(out);
        return true;
    }

    void Refused(const ActionPlace& place, const std::string& why) override { Refuse(place, why); }

private:
    bool Refuse(const ActionPlace& place, const std::string& why)
    {
        result_.refused.push_back("the get-URL actions of " + DescribePlace(place) + " cannot be rewritten: " + why);
        return false;
    }

    const UrlMapping& mapping_;
    UrlRewrite& result_;
};

}  // namespace

std::vector<GetUrlEntry> ListGetUrls(const uint8_t* movie, uint32_t size)
{
    UrlLister lister;
    std::vector<uint8_t> unused;
    WalkMovieActions(movie, size, lister, unused);
    return std::move(lister.entries);
}

UrlRewrite RewriteUrls(const uint8_t* movie, uint32_t size, const UrlMapping& mapping)
{
    UrlRewrite result;
    UrlRewriter rewriter(mapping, result);
    if (!WalkMovieActions(movie, size, rewriter, result.movie)) result.movie.clear();
    return result;
}

UrlRewrite RewriteButtonUrls(const uint8_t* body, uint32_t length, const std::string& url)
{
    UrlRewrite result;
    const UrlMapping mapping = [&url](const GetUrlEntry& entry) -> std::optional<std::string> {
        if (entry.dynamic) return {};
        return url;
    };
    UrlRewriter rewriter(mapping, result);
    if (!WalkButton2Actions(body, length, rewriter, result.movie) || !result.refused.empty()) result.movie.clear();
    return result;
}
