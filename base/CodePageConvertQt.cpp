// Conversions through Qt's converters (ICU where Qt links it).
#include "base/CodePage.h"

#include <QStringEncoder>

namespace CodePage {

// Uses the name codePageName() gives to build Qt's stateless converters, so Decoder and encode()
// work only for code pages listed there; otherwise the decoder is invalid, decode() returns empty
// text and encode() returns nullopt.
Decoder::Decoder(int codePage) : m_codePage(codePage)
{
    if (const char* name = codePageName(codePage)) {
        m_decoder = QStringDecoder(name, QStringConverter::Flag::Stateless);
        m_valid = m_decoder.isValid();
    }
}

QString Decoder::decode(QByteArrayView bytes)
{
    if (!m_valid)
        return QString();
    return m_decoder.decode(bytes);
}

std::optional<QByteArray> encode(int codePage, QStringView text)
{
    const char* name = codePageName(codePage);
    if (!name)
        return std::nullopt;
    QStringEncoder encoder(name, QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return std::nullopt;
    return QByteArray(encoder.encode(text));
}

} // namespace CodePage
