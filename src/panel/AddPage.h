#pragma once

#include "panel/FormPage.h"

namespace tovali {

class Avatar;
class GlassField;
class InkButton;
class PanelController;
class PanelState;
class PanelText;
class SegmentedControl;
class SoftButton;

// The add page: names a new account and picks its app, then goes on to its sign-in.
class AddPage : public FormPage {
    Q_OBJECT
public:
    // Over the add form's state, which it reads and fills in.
    AddPage(PanelController& panel, PanelState& ui, QWidget* parent = nullptr);

    // The parts, for tests and the gallery.
    Avatar* avatar() const { return m_avatar; }
    QString title() const;
    QString description() const;
    // Absent unless both apps are installed.
    SegmentedControl* picker() const { return m_picker; }
    GlassField* nameField() const { return m_field; }
    SoftButton* cancelButton() const { return m_cancel; }
    InkButton* continueButton() const { return m_continue; }

private:
    void update(bool animated);

    PanelController& m_panel;
    PanelState& m_ui;
    Avatar* m_avatar;
    PanelText* m_title;
    PanelText* m_description;
    SegmentedControl* m_picker = nullptr;
    GlassField* m_field;
    SoftButton* m_cancel;
    InkButton* m_continue;
};

} // namespace tovali
