#pragma once
#include <QDialog>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;

// "Integrowanie z chmurą": the operator pastes the integration key of the
// facility. The options window makes it for one use and frees it.
class TFormCloudIntegration : public QDialog {
    Q_OBJECT
public:
    explicit TFormCloudIntegration(QWidget* parent = nullptr);

    QGroupBox* GroupBoxFacilityKey = nullptr;
    QPlainTextEdit* MemoFacilityId = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;
};
