// What `apply --dry-run` says: each item that would be replaced with its old and new record
// size or string, and, for --json, every message of the run in one object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Messages.h"

// The size of each record that defines a bitmap or a sound, by character id, walking the
// records of an uncompressed movie; ids whose record cannot be found are absent.
std::map<uint16_t, uint32_t> DefinitionSizes(const uint8_t* movie, size_t size, bool sounds);

// Every message of a run in the order shown: the program's messages (their editor texts) and
// the lines written to std::cerr. Both still reach stderr as the command line shows them.
class MessageLog : public Messages {
public:
    MessageLog();
    ~MessageLog() override;
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    void ShowPlainMessage(const std::string& text) override;
    void ShowErrorReport(const std::string& text) override;
    void ShowOwnerlessMessage(const std::string& caption, const std::string& text) override;
    void Show(const Message& message) override;

    // The lines, each without its line break.
    std::vector<std::string> Lines() const;
    // For each line: its text, code and English line (see MessageDetail).
    nlohmann::ordered_json Details() const;

private:
    class Tee;
    std::unique_ptr<Tee> tee_;
    std::streambuf* previousCerr_ = nullptr;
    Messages* previousSink_ = nullptr;
};
