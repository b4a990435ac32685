// The action codes the program reads or writes, in DoAction, DoInitAction, the buttons' and
// the clip actions.
#pragma once

#include <cstdint>

inline constexpr uint8_t kActionEnd = 0x00;
inline constexpr uint8_t kActionGetVariable = 0x1C;
// Actions from this code on carry a 16-bit length and that many data bytes.
inline constexpr uint8_t kActionWithData = 0x80;
inline constexpr uint8_t kActionGetUrl = 0x83;
inline constexpr uint8_t kActionConstantPool = 0x88;
inline constexpr uint8_t kActionDefineFunction2 = 0x8E;
inline constexpr uint8_t kActionTry = 0x8F;
inline constexpr uint8_t kActionWith = 0x94;
inline constexpr uint8_t kActionPush = 0x96;
inline constexpr uint8_t kActionJump = 0x99;
inline constexpr uint8_t kActionGetUrl2 = 0x9A;
inline constexpr uint8_t kActionDefineFunction = 0x9B;
inline constexpr uint8_t kActionIf = 0x9D;

// The type byte of each value of an ActionPush. After it: a string up to its 0 byte; 4 bytes
// of float or integer; nothing for null and undefined; one byte of register or boolean;
// 8 bytes of double; a constant pool index of one or two bytes.
enum PushType : uint8_t {
    PushString = 0,
    PushFloat = 1,
    PushNull = 2,
    PushUndefined = 3,
    PushRegister = 4,
    PushBoolean = 5,
    PushDouble = 6,
    PushInteger = 7,
    PushConstant8 = 8,
    PushConstant16 = 9,
};
