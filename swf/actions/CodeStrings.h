// The string literals of a movie's ActionScript 1 and 2 code: the strings of ActionPush
// (type 0) and the entries of ActionConstantPool in every action block the action walk
// reaches, with how each is used where the code shows it without running (the action that
// takes the pushed value), and new strings for them: a block whose strings change is written
// again with its actions' lengths, the branch offsets and code sizes that span them and the
// records around it brought up to date.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "swf/actions/ActionWalk.h"

// How an action takes a pushed string.
enum class CodeStringRole : uint8_t {
    Url,       // the URL of ActionGetURL2
    Target,    // the window or target of ActionGetURL2, the target of SetTarget2, a property's clip
    Name,      // a variable, member, function, method, class or object-field name
    Label,     // the frame (label) of GotoFrame2 or Call
    Value,     // the value stored by SetVariable, SetMember, DefineLocal, an array or object element
    Argument,  // an argument of a function or method call, or of new
    Operand,   // an operand of a comparison, a concatenation or another computation
    Shown,     // what Trace shows
    Other,     // some other action takes it
};

struct CodeStringUse {
    uint8_t code = 0;  // the action that takes it
    CodeStringRole role = CodeStringRole::Other;
};

struct CodeString {
    ActionPlace place;
    // The block's number among the blocks at the same place (from 0): the condition actions
    // of a button, the clip action records of a placement, several DoAction in one frame.
    uint32_t block = 0;
    // The string's number in its block, the block's strings counted in byte order from 0.
    uint32_t ordinal = 0;
    bool pooled = false;    // an ActionConstantPool entry (else an ActionPush literal)
    uint32_t poolIndex = 0;  // the entry's index in its pool
    uint32_t actionOffset = 0;  // the Push or ConstantPool action in the block
    uint32_t at = 0;            // the string's first byte in the block
    std::string bytes;          // movie bytes, without the 0 byte
    // The actions seen to take it (for a pool entry: through every Push that names it).
    std::vector<CodeStringUse> uses;
    // How many Push actions name the pool entry.
    uint32_t references = 0;
    // False when its block does not lie whole in the movie: it cannot be written again.
    bool editable = true;

    // Every use seen is a name, a target or a label: a string a translation must not change.
    bool Identifier() const;
    // Scheme http, https, ftp or mailto, or a // start.
    bool LooksLikeUrl() const;
};

// The action's name ("GetURL2", "SetMember"...); "action 0xNN" for one without a name here.
std::string ActionName(uint8_t code);
// "URL", "target", "name"...
const char* RoleName(CodeStringRole role);
// "SetMember value, GetVariable name"; "not seen" when no use was seen.
std::string DescribeUses(const CodeString& s);
// The PO context of the string: "as:" TAG [".ID"] ":f" FRAME [":sp" SPRITE] ":b" BLOCK ":" ORDINAL,
// e.g. "as:DoAction:f1:b0:3" or "as:DefineButton2.7:f1:sp12:b1:0". It depends only on where
// the block stands and the order of the strings in it, so a rebuild keeps it.
std::string CodeStringContext(const CodeString& s);

// Every code string of the uncompressed movie, block by block in the order of the walk.
std::vector<CodeString> ListCodeStrings(const uint8_t* movie, uint32_t size);

// Gives the new bytes of a code string, or nothing to keep it.
using CodeStringMapping = std::function<std::optional<std::string>(const CodeString& s)>;

struct CodeStringChange {
    CodeString string;  // as it was
    std::string to;
};

struct CodeStringRewrite {
    std::vector<uint8_t> movie;  // the movie again when some string changed (empty otherwise)
    std::vector<CodeStringChange> changes;
    // The blocks whose strings the mapping changes but that could not be written again,
    // each with its place and why. When there are any, `movie` must not be used.
    std::vector<std::string> refused;
};

// Asks the mapping for every code string and writes the movie again with the new strings. A
// new string holds no 0 byte; one that does is refused.
CodeStringRewrite RewriteCodeStrings(const uint8_t* movie, uint32_t size, const CodeStringMapping& mapping);
