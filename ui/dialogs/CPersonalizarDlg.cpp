/*
 * Lets the user change one note's two title colours, background colour, title, text and status
 * fonts and close-at-send flag, then writes them back to the note. The constructor builds six
 * sample buttons and wires each colour button to PickColor and each font button to PickFont.
 * OnInitDialog then copies the note's present values onto the buttons, which hold every edit until
 * OnOK copies them to the note. OnOK takes an Appearance snapshot before and after writing, so the
 * dialog can report whether any colour or font really differs. Cancel only calls reject, so
 * nothing reaches the note.
 */
#include "ui/dialogs/CPersonalizarDlg.h"

#include "ui/PickDialogs.h"
#include "ui/dialogs/CButtonCor.h"
#include "ui/dialogs/ToolWindow.h"
#include "ui/note/CNoteBaseDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Everything OK writes that a note's record keeps.
struct Appearance
{
    // Colours in the packed form that colorFromRef and colorToRef convert, the same form the
    // buttons' GetColor returns.
    quint32 titleBegin, titleEnd, back;
    CharFormat title, text, status;
    // The defaulted comparison checks all six fields, so OnOK's change test covers exactly these
    // values; the close-at-send flag is left out on purpose.
    bool operator==(const Appearance&) const = default;
};

// Reads the same six values OnOK writes: the background through GetBackgroundColor and the fonts
// as character formats, so the before and after snapshots compare alike.
Appearance appearanceOf(const CNoteBaseDlg& note)
{
    return {note.m_crTitleBegin,
            note.m_crTitleEnd,
            note.GetBackgroundColor(),
            note.m_fontTitle.GetCharFormat(),
            note.m_fontText.GetCharFormat(),
            note.m_fontStatus.GetCharFormat()};
}

// The id becomes the object name, so IdTitleBegin (1000) gives "button1000"; every sample is 24
// pixels tall and at least the given width.
CButtonCor* sampleButton(const QString& caption, int id, int minimumWidth, QWidget* parent)
{
    auto* button = new CButtonCor(caption, parent);
    button->setObjectName(u"button%1"_s.arg(id));
    button->setMinimumSize(minimumWidth, 24);
    return button;
}

} // namespace

CPersonalizarDlg::CPersonalizarDlg(CNoteBaseDlg* note)
    : QDialog(note, kToolWindowFlags), m_note(note)
{
    setWindowTitle(tr("Personalize Note"));
    setModal(true);

    auto* colors = new QGroupBox(tr("Colors"), this);
    m_btnTitleBegin = sampleButton(tr("Title begin"), IdTitleBegin, 84, colors);
    m_btnTitleEnd = sampleButton(tr("Title end"), IdTitleEnd, 84, colors);
    m_btnBackColor = sampleButton(tr("Color"), IdBackColor, 84, colors);
    auto* colorLayout = new QVBoxLayout(colors);
    colorLayout->addWidget(m_btnTitleBegin);
    colorLayout->addWidget(m_btnTitleEnd);
    colorLayout->addWidget(m_btnBackColor);

    auto* fonts = new QGroupBox(tr("Fonts"), this);
    m_btnTitleFont = sampleButton(tr("Note title font"), IdTitleFont, 232, fonts);
    m_btnTextFont = sampleButton(tr("Note text font"), IdTextFont, 232, fonts);
    m_btnStatusFont = sampleButton(tr("Note tatus bar font"), IdStatusFont, 232, fonts);
    auto* fontLayout = new QVBoxLayout(fonts);
    fontLayout->addWidget(m_btnTitleFont);
    fontLayout->addWidget(m_btnTextFont);
    fontLayout->addWidget(m_btnStatusFont);

    m_checkCloseAtSend = new QCheckBox(tr("Close at send"), this);
    m_checkCloseAtSend->setObjectName(u"closeAtSend"_s);
    m_checkDefault = new QCheckBox(tr("Define as default"), this);
    m_checkDefault->setObjectName(u"defineDefault"_s);
    m_btnOk = new QPushButton(tr("OK"), this);
    m_btnOk->setObjectName(u"ok"_s);
    // OK is the default button, so Enter ends the dialog through OnOK; Cancel never becomes
    // default, even when it has the focus.
    m_btnOk->setDefault(true);
    m_btnCancel = new QPushButton(tr("Cancel"), this);
    m_btnCancel->setObjectName(u"cancel"_s);
    m_btnCancel->setAutoDefault(false);

    auto* groups = new QHBoxLayout;
    groups->addWidget(colors);
    // Stretch factor 1 gives the fonts group all the extra width, which suits its wider buttons.
    groups->addWidget(fonts, 1);
    auto* checks = new QVBoxLayout;
    checks->addWidget(m_checkCloseAtSend);
    checks->addWidget(m_checkDefault);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(checks);
    bottom->addStretch();
    bottom->addWidget(m_btnOk, 0, Qt::AlignBottom);
    bottom->addWidget(m_btnCancel, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(bottom);

    // Each lambda captures its own button by value, so a click edits only that sample.
    for (CButtonCor* button : {m_btnTitleBegin, m_btnTitleEnd, m_btnBackColor})
        connect(button, &QPushButton::clicked, this, [this, button] { PickColor(button); });
    for (CButtonCor* button : {m_btnTitleFont, m_btnTextFont, m_btnStatusFont})
        connect(button, &QPushButton::clicked, this, [this, button] { PickFont(button); });
    connect(m_btnOk, &QPushButton::clicked, this, &CPersonalizarDlg::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Runs last because it dereferences every button and check box created above.
    OnInitDialog();
}

CPersonalizarDlg::~CPersonalizarDlg() = default;

// Maps a ControlId to its sample button; IdDefineDefault, IdCloseAtSend and any other number give
// nullptr.
CButtonCor* CPersonalizarDlg::button(int id) const
{
    switch (id) {
    case IdTitleBegin:
        return m_btnTitleBegin;
    case IdTitleEnd:
        return m_btnTitleEnd;
    case IdBackColor:
        return m_btnBackColor;
    case IdTitleFont:
        return m_btnTitleFont;
    case IdTextFont:
        return m_btnTextFont;
    case IdStatusFont:
        return m_btnStatusFont;
    default:
        return nullptr;
    }
}

void CPersonalizarDlg::OnInitDialog()
{
    m_btnTitleBegin->SetColor(m_note->m_crTitleBegin);
    m_btnTitleEnd->SetColor(m_note->m_crTitleEnd);
    m_btnBackColor->SetColor(m_note->GetBackgroundColor());
    m_btnTitleFont->SetFonte(m_note->m_fontTitle);
    m_btnTextFont->SetFonte(m_note->m_fontText);
    m_btnStatusFont->SetFonte(m_note->m_fontStatus);
    m_checkCloseAtSend->setChecked(m_note->m_bCloseAtSend);
    // Define-as-default always starts unchecked, so defaults are saved only when it is ticked
    // during this opening.
    m_checkDefault->setChecked(false);
}

void CPersonalizarDlg::PickColor(CButtonCor* button)
{
    // A cancelled picker returns an empty optional, and the button keeps its colour.
    if (const std::optional<QColor> chosen =
            PickDialogs::getColor(colorFromRef(button->GetColor()), this))
        button->SetColor(colorToRef(*chosen));
}

void CPersonalizarDlg::PickFont(CButtonCor* button)
{
    const CFonte& current = button->GetFonte();
    // The picker starts from the button's current font and that font's colour.
    const PickDialogs::FontChoice initial{CFonte::toQFont(current.GetLogFont()), current.color()};
    if (const std::optional<PickDialogs::FontChoice> chosen = PickDialogs::getFont(initial, this)) {
        CFonte picked;
        picked.SetLogFont(CFonte::fromQFont(chosen->font), colorToRef(chosen->color));
        button->SetFonte(picked); // through the font record: weights other than 700 are normal
    }
}

void CPersonalizarDlg::OnOK()
{
    // Taken before any write so it reflects the note as it was.
    const Appearance before = appearanceOf(*m_note);
    m_note->m_crTitleBegin = m_btnTitleBegin->GetColor();
    m_note->m_crTitleEnd = m_btnTitleEnd->GetColor();
    m_note->SetBackgroundColor(m_btnBackColor->GetColor());
    m_note->ApplyFont(1, m_btnTitleFont->GetFonte());
    m_note->ApplyFont(2, m_btnTextFont->GetFonte());
    m_note->ApplyFont(4, m_btnStatusFont->GetFonte());
    m_note->m_bCloseAtSend = m_checkCloseAtSend->isChecked();
    // Compared after the note's own setters have run, so a value the note stores unchanged does
    // not count as a change.
    m_appearanceChanged = appearanceOf(*m_note) != before;
    // Runs after every write, so the defaults saved are the new values.
    if (m_checkDefault->isChecked())
        m_note->SaveDefaults();
    // The note lays itself out again and repaints once the dialog has ended (its owner does,
    // after exec()), since its layout is its own.
    m_note->update();
    // Calls the base accept directly: this class's accept() calls OnOK, so calling it here would
    // recurse.
    QDialog::accept();
}
