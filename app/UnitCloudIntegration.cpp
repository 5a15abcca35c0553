#include "app/UnitCloudIntegration.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormCloudIntegration::TFormCloudIntegration(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormCloudIntegration"));
    setWindowTitle(QStringLiteral("Integrowanie z chmurą"));

    GroupBoxFacilityKey = new QGroupBox(QStringLiteral("Klucz integracji"), this);
    GroupBoxFacilityKey->setObjectName(QStringLiteral("GroupBoxFacilityKey"));
    MemoFacilityId = new QPlainTextEdit(GroupBoxFacilityKey);
    MemoFacilityId->setObjectName(QStringLiteral("MemoFacilityId"));
    // A tab typed here would become a character of the key, and the cloud
    // would refuse it: Tab moves on, as in every other box.
    MemoFacilityId->setTabChangesFocus(true);
    auto* grupa = new QVBoxLayout(GroupBoxFacilityKey);
    grupa->addWidget(MemoFacilityId);

    ButtonOk = new QPushButton(QStringLiteral("&OK"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("&Anuluj"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* przyciski = new QHBoxLayout;
    przyciski->addStretch();
    przyciski->addWidget(ButtonOk);
    przyciski->addWidget(ButtonCancel);
    auto* uklad = new QVBoxLayout(this);
    uklad->addWidget(GroupBoxFacilityKey);
    uklad->addLayout(przyciski);

    // A fixed border; a dialog with a parent opens centred on it.
    resize(460, 260);
    setFixedSize(size());
}
