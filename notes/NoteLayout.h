#pragma once

// Where each field of a note's 244-byte header lies. The codec writes and reads the whole
// header; the network responder peeks at the lengths to know how much of the record follows.
namespace NoteLayout {

constexpr int kHeaderSize = 244;

constexpr int kTag = 0;
constexpr int kRect = 4; // left, top, right, bottom: four 32-bit values
constexpr int kRectSize = 16;
constexpr int kBackColor = 20;
constexpr int kTitleColorBegin = 24;
constexpr int kTitleColorEnd = 28;
constexpr int kTime = 32; // eight 16-bit fields
constexpr int kTimeFields = 8;
constexpr int kTitleFont = 48;
constexpr int kTextFont = 108;
constexpr int kStatusFont = 168;
constexpr int kFontSize = 60;
constexpr int kSender = 228; // four address bytes
constexpr int kSenderSize = 4;
constexpr int kTopMost = 232;
constexpr int kBodyLength = 236;      // 32-bit
constexpr int kAttachmentCount = 240; // 16-bit
constexpr int kTitleLength = 242;     // 16-bit

static_assert(kTitleLength + 2 == kHeaderSize);
static_assert(kRect + kRectSize == kBackColor);
static_assert(kTime + 2 * kTimeFields == kTitleFont);
static_assert(kTitleFont + kFontSize == kTextFont && kTextFont + kFontSize == kStatusFont);
static_assert(kStatusFont + kFontSize == kSender && kSender + kSenderSize == kTopMost);

} // namespace NoteLayout
