// Where the action blocks of a movie stand and what their action records are: frame actions
// of DoAction and DoInitAction, the actions of DefineButton, the condition actions of
// DefineButton2 and the clip actions of PlaceObject2 and PlaceObject3, on the main timeline
// and inside DefineSprite. A walk can hand back a new form of any block; the records that
// hold it are then written again with every length, size and offset that depends on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "swf/actions/ActionCodes.h"
#include "swf/format/BodyReader.h"
#include "swf/format/TagCode.h"


// Where an action block stands.
struct ActionPlace {
    uint16_t tag = 0;     // the record holding the block: DoAction, DefineButton2, PlaceObject2...
    int32_t id = -1;      // the button, the sprite a DoInitAction initialises, the placed character; -1 for none
    uint32_t frame = 1;   // the frame of the timeline the record stands in, from 1
    int32_t sprite = -1;  // the DefineSprite whose timeline it is; -1 for the main timeline
};

// "DoAction", "DefineButton2"... for the tags that hold actions.
const char* ActionTagName(uint16_t tag);
// "DoAction in frame 2 of sprite 5", "DefineButton2 7 in frame 1", "PlaceObject2 of character 3 in frame 1".
std::string DescribePlace(const ActionPlace& place);

// One action record of a block: its code at `offset`, its data bytes (none for codes below
// 0x80) at dataAt.
struct ActionRecord {
    uint32_t offset = 0;
    uint8_t code = 0;
    uint32_t dataAt = 0;
    uint32_t dataLength = 0;
    uint32_t End() const { return dataAt + dataLength; }
};

// The records of an action block up to its ActionEndFlag.
struct ActionBlockRecords {
    std::vector<ActionRecord> actions;
    // Where the records end: after the end flag, or the block's end when it has none.
    uint32_t end = 0;
    // False when an action's length runs past the block.
    bool whole = true;
};

ActionBlockRecords ReadActionRecords(const uint8_t* block, uint32_t length);

// What the walk shows and asks, block by block.
class ActionBlockVisitor {
public:
    virtual ~ActionBlockVisitor() = default;
    // The block at `block`. `editable` is false when the record around it does not lie whole
    // in the movie, so that it cannot be written again. To change the block, put its new
    // bytes in `replacement` and return true.
    virtual bool Block(const ActionPlace& place, const uint8_t* block, uint32_t length, bool editable,
                       std::vector<uint8_t>& replacement) = 0;
    // A record could not be written again with the new blocks (a size no longer fits its
    // field); the record is kept as it was.
    virtual void Refused(const ActionPlace& place, const std::string& why) = 0;
};

// Walks the tag records of the uncompressed movie (an "FWS" file) up to its End tag. When
// some block was given a new form, `result` receives the whole movie again with the blocks
// replaced, every record around them written anew and the header's file length brought up to
// date, and the function returns true; otherwise `result` is left alone.
bool WalkMovieActions(const uint8_t* movie, uint32_t size, ActionBlockVisitor& visitor, std::vector<uint8_t>& result);
// The same for the condition actions of one DefineButton2 body: true, with the body again in
// `result`, when some block was given a new form.
bool WalkButton2Actions(const uint8_t* body, uint32_t length, ActionBlockVisitor& visitor, std::vector<uint8_t>& result);

// ---- the offsets and sizes inside a block ----

// Maps the positions of a block whose actions change in length: `newLength[i]` is the new
// record length of actions[i] (offset to End). Gives the new form of a position of the old
// block, or false when it lies inside an action that changes.
class BlockOffsets {
public:
    BlockOffsets(const ActionBlockRecords& records, const std::vector<uint32_t>& newLength);
    bool Map(int64_t oldPosition, int64_t& newPosition) const;

private:
    const ActionBlockRecords& records_;
    std::vector<int64_t> newOffset_;  // one per action, and one for records.end
    std::vector<bool> changed_;
};

// Writes the branch offsets and code sizes of the actions that carry them (Jump, If,
// DefineFunction, DefineFunction2, With, Try) into the new block, whose action records lie
// at the mapped offsets. False with the reason when one can no longer be written; a branch
// into an action that changes is told as ending inside `changing`.
bool FixBranches(const uint8_t* oldBlock, const ActionBlockRecords& records, const BlockOffsets& offsets,
                 std::vector<uint8_t>& newBlock, std::string& why, const char* changing);

// The block again with the data of some actions exchanged (an empty entry keeps its action as
// it is; each new data fits a 16-bit length): every exchanged action is written with its code,
// its new length and the new data, the end flag and what follows it are kept, and the branches
// and code sizes that span a change are remapped (FixBranches). The records must lie whole in
// the block. False with the reason.
bool RewriteActionData(const uint8_t* block, uint32_t length, const ActionBlockRecords& records,
                       const std::vector<std::optional<std::vector<uint8_t>>>& newData, std::vector<uint8_t>& out,
                       std::string& why, const char* changing);
