#pragma once

#include <QDialog>

class CButtonCor;
class CNoteBaseDlg;
class QCheckBox;
class QPushButton;

// Personalize Note: the two title-bar colours, the background colour, the title, text and
// status-line fonts and the close-at-send flag of one note, changed on six sample buttons and
// written back to the note on OK; optionally made the defaults of new notes. Cancel, Escape
// and the close box leave the note as it was.
class CPersonalizarDlg : public QDialog
{
    Q_OBJECT
public:
    enum ControlId
    {
        IdTitleBegin = 1000,
        IdTitleEnd = 1001,
        IdBackColor = 1002,
        IdTitleFont = 1003,
        IdTextFont = 1004,
        IdStatusFont = 1005,
        IdDefineDefault = 1014,
        IdCloseAtSend = 1015,
    };

    // Shows the note's present values.
    explicit CPersonalizarDlg(CNoteBaseDlg* note);
    ~CPersonalizarDlg() override;

    // Writes every value back to the note, saves the defaults when asked, and ends with OK.
    void OnOK();
    void accept() override { OnOK(); }

    // Whether OK gave the note colours or fonts other than it had (the flag aside).
    bool appearanceChanged() const { return m_appearanceChanged; }

    CButtonCor* button(int id) const;
    QCheckBox* defineDefaultBox() const { return m_checkDefault; }
    QCheckBox* closeAtSendBox() const { return m_checkCloseAtSend; }
    QPushButton* okButton() const { return m_btnOk; }
    QPushButton* cancelButton() const { return m_btnCancel; }

private:
    void OnInitDialog();
    void PickColor(CButtonCor* button);
    void PickFont(CButtonCor* button);

    CNoteBaseDlg* m_note;
    CButtonCor* m_btnStatusFont;
    CButtonCor* m_btnTextFont;
    CButtonCor* m_btnTitleFont;
    CButtonCor* m_btnTitleBegin;
    CButtonCor* m_btnTitleEnd;
    CButtonCor* m_btnBackColor;
    QCheckBox* m_checkDefault;
    QCheckBox* m_checkCloseAtSend;
    QPushButton* m_btnOk;
    QPushButton* m_btnCancel;
    bool m_appearanceChanged = false;
};
