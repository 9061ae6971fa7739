/*
 * Converts between QTextDocument and the RichText Document that RtfReader and RtfWriter use.
 * readRtf clears the target and rebuilds it, paragraph by paragraph, as blocks within one edit
 * block; writeRtf walks the blocks and their fragments back into paragraphs and runs. Indents go
 * between twips and pixels at 15 twips a pixel, and run sizes between half-points and points. The
 * charset travels in a custom property.
 */
#include "ui/note/RtfTextDocument.h"

#include "notes/RtfReader.h"
#include "notes/RtfWriter.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

using namespace RichText;

namespace {

constexpr double kTwipsPerPixel = 15.0; // 1440 twips an inch, 96 pixels an inch

double twipsToPixels(int twips)
{
    // For example, 720 twips gives 48 pixels.
    return twips / kTwipsPerPixel;
}

int pixelsToTwips(double pixels)
{
    // Rounded to the nearest twip: 10.3 pixels gives 155.
    return int(std::lround(pixels * kTwipsPerPixel));
}

QColor toQColor(const Color& color)
{
    return QColor(color.red, color.green, color.blue);
}

std::optional<Color> fromBrush(const QTextFormat& format, int property)
{
    // An absent brush, or one with no style, gives no colour, so the run is written without one.
    if (!format.hasProperty(property))
        return std::nullopt;
    const QBrush brush = format.brushProperty(property);
    if (brush.style() == Qt::NoBrush)
        return std::nullopt;
    const QColor color = brush.color().toRgb();
    return Color{quint8(color.red()), quint8(color.green()), quint8(color.blue())};
}

Qt::Alignment toQtAlignment(Alignment alignment)
{
    switch (alignment) {
    case Alignment::Center:
        return Qt::AlignHCenter;
    case Alignment::Right:
        return Qt::AlignRight;
    case Alignment::Justify:
        return Qt::AlignJustify;
    case Alignment::Left:
        break;
    }
    // Left and any value not matched above come out as Qt::AlignLeft.
    return Qt::AlignLeft;
}

Alignment fromQtAlignment(Qt::Alignment alignment)
{
    // Only the horizontal bits count, tested in the order justify, centre, right; anything else is
    // left.
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignJustify)
        return Alignment::Justify;
    if (horizontal & Qt::AlignHCenter)
        return Alignment::Center;
    if (horizontal & Qt::AlignRight)
        return Alignment::Right;
    return Alignment::Left;
}

QTextBlockFormat toBlockFormat(const Paragraph& paragraph)
{
    QTextBlockFormat format;
    format.setAlignment(toQtAlignment(paragraph.alignment));
    format.setLeftMargin(twipsToPixels(paragraph.leftIndent));
    format.setRightMargin(twipsToPixels(paragraph.rightIndent));
    format.setTextIndent(twipsToPixels(paragraph.firstLineIndent));
    return format;
}

} // namespace

namespace RtfTextDocument {

QTextCharFormat toCharFormat(const RunFormat& format)
{
    QTextCharFormat result;
    // An empty face leaves the family unset, so the document's default family applies.
    if (!format.face.isEmpty())
        result.setFontFamilies(QStringList{format.face});
    // The size is always set: 24 half-points gives 12 pt.
    result.setFontPointSize(format.sizeHalfPoints / 2.0);
    if (format.color)
        result.setForeground(toQColor(*format.color));
    if (format.highlight)
        result.setBackground(toQColor(*format.highlight));
    // Weight, italic, underline and strike-out are always set explicitly, so imported runs never
    // take them from the default font.
    result.setFontWeight(format.bold ? QFont::Bold : QFont::Normal);
    result.setFontItalic(format.italic);
    result.setFontUnderline(format.underline);
    result.setFontStrikeOut(format.strikeOut);
    switch (format.script) {
    case Script::Normal:
        result.setVerticalAlignment(QTextCharFormat::AlignNormal);
        break;
    case Script::Subscript:
        result.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        break;
    case Script::Superscript:
        result.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        break;
    }
    result.setProperty(kCharsetProperty, format.charset);
    return result;
}

RunFormat fromCharFormat(const QTextCharFormat& format, const QFont& defaultFont)
{
    RunFormat result;
    // The face comes from the family list first, then the single-family property, and last the
    // default font.
    const QStringList families = format.hasProperty(QTextFormat::FontFamilies)
                                     ? format.property(QTextFormat::FontFamilies).toStringList()
                                     : QStringList{};
    if (!families.isEmpty() && !families.first().isEmpty())
        result.face = families.first();
    else if (format.hasProperty(QTextFormat::FontFamily))
        result.face = format.stringProperty(QTextFormat::FontFamily);
    if (result.face.isEmpty())
        result.face = defaultFont.family();

    // Point size first, then pixels at 0.75 pt each, then the default font's point or pixel size.
    // 16 px gives 12 pt, or 24 half-points. The max keeps tiny sizes from rounding to zero: 0.2 pt
    // gives 1.
    double points = 0;
    if (format.hasProperty(QTextFormat::FontPointSize))
        points = format.fontPointSize();
    else if (format.hasProperty(QTextFormat::FontPixelSize))
        points = format.intProperty(QTextFormat::FontPixelSize) * 0.75;
    if (points <= 0)
        points = defaultFont.pointSizeF();
    if (points <= 0 && defaultFont.pixelSize() > 0)
        points = defaultFont.pixelSize() * 0.75;
    result.sizeHalfPoints =
        points > 0 ? std::max(1, int(std::lround(points * 2))) : kDefaultSizeHalfPoints;

    result.color = fromBrush(format, QTextFormat::ForegroundBrush);
    result.highlight = fromBrush(format, QTextFormat::BackgroundBrush);
    // Bold is the rich edit control's bold: a weight of 700 or more.
    result.bold = format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() >= QFont::Bold
                                                              : defaultFont.weight() >= QFont::Bold;
    result.italic =
        format.hasProperty(QTextFormat::FontItalic) ? format.fontItalic() : defaultFont.italic();
    // A run also counts as underlined when only its underline style property is set.
    result.underline = format.hasProperty(QTextFormat::FontUnderline) ||
                               format.hasProperty(QTextFormat::TextUnderlineStyle)
                           ? format.fontUnderline()
                           : defaultFont.underline();
    result.strikeOut = format.hasProperty(QTextFormat::FontStrikeOut) ? format.fontStrikeOut()
                                                                      : defaultFont.strikeOut();
    switch (format.verticalAlignment()) {
    case QTextCharFormat::AlignSubScript:
        result.script = Script::Subscript;
        break;
    case QTextCharFormat::AlignSuperScript:
        result.script = Script::Superscript;
        break;
    default:
        result.script = Script::Normal;
        break;
    }
    // Clamped to one byte; a run without the property gets 0.
    result.charset = format.hasProperty(kCharsetProperty)
                         ? std::clamp(format.intProperty(kCharsetProperty), 0, 255)
                         : 0;
    return result;
}

void fromDocument(QTextDocument* target, const Document& document)
{
    // After clear the document holds one empty block, so the first paragraph reuses it instead of
    // leaving an empty line at the top.
    target->clear();
    QTextCursor cursor(target);
    // One edit block makes the whole load a single undo step.
    cursor.beginEditBlock();
    bool first = true;
    for (const Paragraph& paragraph : document.paragraphs) {
        const QTextBlockFormat blockFormat = toBlockFormat(paragraph);
        // The block's char format comes from the first run, so the paragraph mark carries that
        // run's format; a paragraph without runs gets an empty format.
        const QTextCharFormat blockCharFormat = paragraph.runs.isEmpty()
                                                    ? QTextCharFormat()
                                                    : toCharFormat(paragraph.runs.first().format);
        if (first) {
            cursor.setBlockFormat(blockFormat);
            cursor.setBlockCharFormat(blockCharFormat);
            first = false;
        } else {
            cursor.insertBlock(blockFormat, blockCharFormat);
        }
        for (const Run& run : paragraph.runs) {
            QString text = run.text;
            // The document's own paragraph breaks are blocks; a stray one inside a run must
            // not split it.
            text.replace(QChar(u'\n'), QChar(kLineBreak));
            text.replace(QChar(u'\r'), QChar(kLineBreak));
            text.replace(QChar::ParagraphSeparator, QChar(kLineBreak));
            cursor.insertText(text, toCharFormat(run.format));
        }
    }
    cursor.endEditBlock();
}

Document toDocument(const QTextDocument* source)
{
    Document document;
    // An empty document yields no paragraphs at all rather than one empty paragraph.
    if (source->isEmpty())
        return document;
    const QFont defaultFont = source->defaultFont();
    for (QTextBlock block = source->begin(); block.isValid(); block = block.next()) {
        Paragraph paragraph;
        const QTextBlockFormat blockFormat = block.blockFormat();
        paragraph.alignment = fromQtAlignment(blockFormat.alignment());
        paragraph.leftIndent = pixelsToTwips(blockFormat.leftMargin());
        paragraph.rightIndent = pixelsToTwips(blockFormat.rightMargin());
        paragraph.firstLineIndent = pixelsToTwips(blockFormat.textIndent());
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QString text = fragment.text();
            text.remove(QChar::ObjectReplacementCharacter); // images are not kept
            // Each fragment's text is handed to appendText together with its converted format.
            appendText(paragraph, text, fromCharFormat(fragment.charFormat(), defaultFont));
        }
        document.paragraphs.append(std::move(paragraph));
    }
    return document;
}

void readRtf(QTextDocument* target, QByteArrayView rtf)
{
    // The whole content of target is replaced by what the reader parsed.
    fromDocument(target, RtfReader::read(rtf));
}

QByteArray writeRtf(const QTextDocument* source)
{
    return RtfWriter::write(toDocument(source));
}

} // namespace RtfTextDocument
