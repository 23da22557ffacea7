#pragma once

#include <QString>

// The chat-app versions a backup's manifest lists: the "CFBundleVersion" of
// each app, empty when the backup does not hold the app.
struct AppVersion
{
    QString whatsApp; // net.whatsapp.WhatsApp
    QString line; // jp.naver.line
    QString kik; // com.kik.chat
    QString viber; // com.viber
    QString weChat; // com.tencent.xin
};
