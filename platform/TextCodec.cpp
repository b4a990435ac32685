// Movie text on glibc iconv (CP932) and a strict UTF-8 reader of our own: glibc's UTF-8
// decoder lets code points above U+10FFFF through.
#include "platform/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at s[i] (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when there is none.
size_t Utf8SequenceLength(const std::string& s, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

bool IsUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const size_t length = Utf8SequenceLength(s, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

void AppendEscaped(std::string& out, uint8_t byte)
{
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02X", byte);
    out += escape;
}

// An iconv descriptor for one conversion, closed with the scope.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (Ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts from `pos` on, appending to `out`, until the end or the first byte that
    // does not convert. Returns the position reached.
    size_t Run(const std::string& in, size_t pos, std::string& out)
    {
        char* inPtr = const_cast<char*>(in.data()) + pos;
        size_t inLeft = in.size() - pos;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            char chunk[256];
            char* outPtr = chunk;
            size_t outLeft = sizeof chunk;
            const size_t result = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            const int error = errno;
            out.append(chunk, static_cast<size_t>(outPtr - chunk));
            if (result == static_cast<size_t>(-1) && error != E2BIG) break;  // EILSEQ or EINVAL
        }
        return in.size() - inLeft;
    }

private:
    iconv_t cd_;
};

}  // namespace

CodePage CodePageForVersion(int swfVersion)
{
    return swfVersion >= kFirstUtf8Version ? CodePage::Utf8 : CodePage::Cp932;
}

const char* CodePageName(CodePage codePage)
{
    return codePage == CodePage::Cp932 ? "CP932" : "UTF-8";
}

std::string BytesToDisplay(const std::string& bytes, CodePage codePage)
{
    std::string out;
    if (codePage == CodePage::Utf8) {
        for (size_t i = 0; i < bytes.size();) {
            const size_t length = Utf8SequenceLength(bytes, i);
            if (length == 0) {
                AppendEscaped(out, static_cast<uint8_t>(bytes[i]));
                ++i;
            } else {
                out.append(bytes, i, length);
                i += length;
            }
        }
        return out;
    }
    Converter converter("UTF-8", "CP932");
    if (!converter.Ok()) {
        // Without the converter only ASCII can be shown as it is.
        for (char c : bytes) {
            if (static_cast<uint8_t>(c) < 0x80) out += c;
            else AppendEscaped(out, static_cast<uint8_t>(c));
        }
        return out;
    }
    // An invalid byte is shown escaped and the conversion starts again at the byte after it,
    // so a stray lead byte costs only itself.
    for (size_t pos = 0; pos < bytes.size();) {
        pos = converter.Run(bytes, pos, out);
        if (pos < bytes.size()) AppendEscaped(out, static_cast<uint8_t>(bytes[pos++]));
    }
    return out;
}

std::optional<std::string> DisplayToBytes(const std::string& utf8, CodePage codePage)
{
    if (!IsUtf8(utf8)) return std::nullopt;
    if (codePage == CodePage::Utf8) return utf8;
    Converter converter("CP932", "UTF-8");
    if (!converter.Ok()) return std::nullopt;
    std::string out;
    if (converter.Run(utf8, 0, out) != utf8.size()) return std::nullopt;
    return out;
}

std::string EncodeQrText(const std::string& utf8)
{
    if (std::optional<std::string> cp932 = DisplayToBytes(utf8, CodePage::Cp932)) return *cp932;
    return utf8;
}
