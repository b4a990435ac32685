// What `apply --dry-run` says: each item that would be replaced with its old and new record
// size or string, and, for --json, every message of the run in one object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/ApplyOutcome.h"
#include "platform/Messages.h"
#include "platform/TextCodec.h"

// The size of each record that defines a bitmap or a sound, by character id, walking the
// records of an uncompressed movie; ids whose record cannot be found are absent.
std::map<uint16_t, uint32_t> DefinitionSizes(const uint8_t* movie, size_t size, bool sounds);

// The dry run's line and JSON entry for a registered item: its old and new record size, or
// its old and new string; the JSON's line in English. `described` is the item's own line; `written` the uncompressed
// movie the run built. The line goes to `report` when there is one.
void ReportDryRun(const SwfDocument& document, const SwfDocument* result, const uint8_t* written, size_t size,
                  const Registered& r, const std::string& described, CodePage codePage, std::ostream* report,
                  DryRunResult& dry);

// The line that tells a replaced static text, in the user's language unless `english`.
std::string StaticTextLine(uint16_t id, const std::string& text, bool english = false);
// The dry run's line and JSON entry for a static text's new text.
void ReportDryRunStaticText(uint16_t id, const std::string& text, std::ostream* report, DryRunResult& dry);

// The last line of a run that went well: "wrote OUT (...)" or, for a dry run, "dry run: OUT
// would be written (...); nothing was written". `rules` tells whether URL rules were given,
// whose count is then said even when it is 0.
void ReportApplied(std::ostream& out, bool dryRun, const std::string& target, const ApplyOutcome& outcome,
                   bool rules);

// The JSON object of `apply --dry-run --json`: what the run found and every message it said.
nlohmann::ordered_json DryRunJson(const std::string& movie, const std::string& output, int status,
                                  const DryRunResult& dry, bool rules, const std::vector<std::string>& messages,
                                  const nlohmann::ordered_json& details);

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
