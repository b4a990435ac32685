#include "cli/DryRunReport.h"

#include <cstdio>
#include <iostream>

#include "cli/CliMessages.h"

namespace {

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

bool DefinesBitmap(uint16_t code)
{
    // DefineBits, DefineBitsLossless, DefineBitsJPEG2, DefineBitsJPEG3, DefineBitsLossless2, DefineBitsJPEG4.
    return code == 6 || code == 20 || code == 21 || code == 35 || code == 36 || code == 90;
}

}  // namespace

std::map<uint16_t, uint32_t> DefinitionSizes(const uint8_t* movie, size_t size, bool sounds)
{
    std::map<uint16_t, uint32_t> sizes;
    if (size < 9) return sizes;
    // The frame RECT: 5 bits of field width, then four fields of that width.
    const size_t bits = movie[8] >> 3;
    size_t at = 8 + (5 + 4 * bits + 7) / 8 + 4;
    while (at + 2 <= size) {
        const uint16_t head = U16(movie + at);
        const uint16_t code = head >> 6;
        uint64_t length = head & 0x3F;
        size_t body = at + 2;
        if (length == 0x3F) {
            if (body + 4 > size) break;
            length = movie[body] | movie[body + 1] << 8 | movie[body + 2] << 16 | uint64_t{movie[body + 3]} << 24;
            body += 4;
        }
        if (body + length > size) break;
        const bool wanted = sounds ? code == 14 : DefinesBitmap(code);
        if (wanted && length >= 2) sizes.emplace(U16(movie + body), static_cast<uint32_t>(body - at + length));
        if (code == 0) break;
        at = body + static_cast<size_t>(length);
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
