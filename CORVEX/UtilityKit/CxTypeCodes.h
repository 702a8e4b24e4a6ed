#pragma once
// The framework's one set of four-character type codes: the field types of messages, and the value types
// of archived members and data items, which name the same kinds with the same codes. Each kind's own
// constants (kMemberType..., kDataItem...) are these codes under the names their kit uses.

#include "CORVEX/UtilityKit/CxTypes.h"

// Field type codes of CxMessage.
constexpr uint32 kCxTypeInt8 = FourCC("BYTE");
constexpr uint32 kCxTypeBool = FourCC("BOOL");
constexpr uint32 kCxTypeInt16 = FourCC("SHRT");
constexpr uint32 kCxTypeUInt16 = FourCC("USHT");
constexpr uint32 kCxTypeInt32 = FourCC("LONG");
constexpr uint32 kCxTypeUInt32 = FourCC("ULNG");
constexpr uint32 kCxTypeInt64 = FourCC("LLNG");
constexpr uint32 kCxTypeUInt64 = FourCC("ULLG");
constexpr uint32 kCxTypeOffset = FourCC("OFFT");
constexpr uint32 kCxTypeFloat = FourCC("FLOT");
constexpr uint32 kCxTypeDouble = FourCC("DBLE");
constexpr uint32 kCxTypePointer = FourCC("PNTR");
constexpr uint32 kCxTypePoint = FourCC("BPNT");
constexpr uint32 kCxTypeRect = FourCC("RECT");
constexpr uint32 kCxTypeString = FourCC("CSTR");
constexpr uint32 kCxTypeColor = FourCC("RGB8");
constexpr uint32 kCxTypeRaw = FourCC("RAWT");
constexpr uint32 kCxTypeMessage = FourCC("MSGG");
// Stands for any type in the lookups that accept it; never the type of a stored field.
constexpr uint32 kCxTypeAny = FourCC("ANYT");

// Types of archived values that messages carry as bytes or as text.
constexpr uint32 kCxTypeCharArray = FourCC("CARR");
constexpr uint32 kCxTypeXString = FourCC("XSTR");
constexpr uint32 kCxTypeObject = FourCC("OBJC");
constexpr uint32 kCxTypeBuffer = FourCC("XBUF");
