#pragma once

#include "app/MainMDI.h"

// The ledger's main window.
class TMainForm : public TMainFormMDI {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    ImageList GridImages{12, 12};

    // Opens the ledger: logs in, checks the module, reads the period and the configuration,
    // opens the data sets. Called from the menu and, with no sender, by the data module's
    // creation; errors go to the caller.
    void Open1Click(QObject* sender);

protected:
    void FormCreate() override;

private:
    int dictImage_ = -1;
    int accImage_ = -1;
    int tranImage_ = -1;
    int docImage_ = -1;
};

// The one main window, null before it is created.
extern TMainForm* MainForm;
