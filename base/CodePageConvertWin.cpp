// Conversions through Windows' own code pages: Qt is built there without ICU and converts only
// the Unicode encodings and Latin-1 itself.
#include "base/CodePage.h"

#include <algorithm>
#include <climits>

#include <windows.h>

namespace CodePage {

namespace {

// The sizes both calls take are ints, and a character may take up to four bytes.
constexpr qsizetype kMaxLength = INT_MAX / 4;

bool convertible(int codePage)
{
    return codePageName(codePage) != nullptr && IsValidCodePage(UINT(codePage));
}

} // namespace

Decoder::Decoder(int codePage) : m_codePage(codePage), m_valid(convertible(codePage)) {}

QString Decoder::decode(QByteArrayView bytes)
{
    if (!m_valid || bytes.isEmpty() || bytes.size() > kMaxLength)
        return QString();
    const UINT codePage = UINT(m_codePage);
    const int size = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (size <= 0)
        return QString();
    QString text(size, Qt::Uninitialized);
    const int written = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()),
                                            reinterpret_cast<wchar_t*>(text.data()), size);
    text.truncate(std::max(written, 0));
    return text;
}

std::optional<QByteArray> encode(int codePage, QStringView text)
{
    if (!convertible(codePage) || text.size() > kMaxLength)
        return std::nullopt;
    if (text.isEmpty())
        return QByteArray();
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int length = int(text.size());
    const int size =
        WideCharToMultiByte(UINT(codePage), 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::nullopt;
    QByteArray bytes(size, Qt::Uninitialized);
    const int written =
        WideCharToMultiByte(UINT(codePage), 0, wide, length, bytes.data(), size, nullptr, nullptr);
    if (written <= 0)
        return std::nullopt;
    bytes.truncate(written);
    return bytes;
}

} // namespace CodePage
