#include "cli/DryRunReport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "cli/CliMessages.h"
#include "swf/SwfContainer.h"
#include "swf/TagCode.h"

namespace {

bool DefinesBitmap(uint16_t code)
{
    return code == TagDefineBits || code == TagDefineBitsLossless || code == TagDefineBitsJpeg2 ||
           code == TagDefineBitsJpeg3 || code == TagDefineBitsLossless2 || code == TagDefineBitsJpeg4;
}

}  // namespace

std::map<uint16_t, uint32_t> DefinitionSizes(const uint8_t* movie, size_t size, bool sounds)
{
    std::map<uint16_t, uint32_t> sizes;
    SwfHeader header;
    if (!ReadSwfHeader(movie, size, header)) return sizes;
    TagWalk walk(movie, static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX)), header.firstTag);
    while (walk.Next()) {
        const uint16_t code = walk.Code();
        const bool wanted = sounds ? code == TagDefineSound : DefinesBitmap(code);
        if (wanted && walk.Length() >= 2) sizes.emplace(walk.Reader().U16(), walk.RecordSize());
        if (code == TagEnd) break;
    }
    return sizes;
}

// Passes what is written to std::cerr on to stderr and keeps it, line by line.
class MessageLog::Tee : public std::streambuf {
public:
    explicit Tee(std::streambuf* out) : out_(out) {}

    void Add(const Message& message)
    {
        Flush();
        lines_.push_back(message.text);
        details_.push_back(MessageDetail(message));
    }
    std::vector<std::string> Lines()
    {
        Flush();
        return lines_;
    }
    nlohmann::ordered_json Details()
    {
        Flush();
        return details_;
    }

protected:
    int overflow(int c) override
    {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = static_cast<char>(c);
        if (ch == '\n') {
            lines_.push_back(pending_);
            details_.push_back(CommandLineDetail(pending_));
            pending_.clear();
        } else {
            pending_ += ch;
        }
        return out_->sputc(ch);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        for (std::streamsize i = 0; i < n; ++i) overflow(static_cast<unsigned char>(s[i]));
        return n;
    }
    int sync() override { return out_->pubsync(); }

private:
    void Flush()
    {
        if (pending_.empty()) return;
        lines_.push_back(pending_);
        details_.push_back(CommandLineDetail(pending_));
        pending_.clear();
    }

    std::streambuf* out_;
    std::string pending_;
    std::vector<std::string> lines_;
    nlohmann::ordered_json details_ = nlohmann::ordered_json::array();
};

MessageLog::MessageLog() : tee_(std::make_unique<Tee>(std::cerr.rdbuf()))
{
    previousCerr_ = std::cerr.rdbuf(tee_.get());
    previousSink_ = SetCurrentMessages(this);
}

MessageLog::~MessageLog()
{
    SetCurrentMessages(previousSink_);
    std::cerr.rdbuf(previousCerr_);
}

void MessageLog::Show(const Message& message)
{
    std::cerr.flush();
    for (const std::string& line : RenderForStderr(message)) std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    tee_->Add(message);
}

void MessageLog::ShowPlainMessage(const std::string& text)
{
    Show({MessageKind::Plain, text, {}, MessageCode::Plain, 0, {}, {}});
}

void MessageLog::ShowErrorReport(const std::string& text)
{
    Show({MessageKind::ErrorReport, text, {}, MessageCode::ErrorReport, 0, {}, {}});
}

void MessageLog::ShowOwnerlessMessage(const std::string& caption, const std::string& text)
{
    Show({MessageKind::Ownerless, text, caption, MessageCode::Plain, 0, {}, {}});
}

std::vector<std::string> MessageLog::Lines() const
{
    return tee_->Lines();
}

nlohmann::ordered_json MessageLog::Details() const
{
    return tee_->Details();
}
