#pragma once

// Stand-ins for the kit's desktop services, and a cover picture for view tests.
// Header only: these need tavro_ui_kit, which the support library does not
// link but every test that includes this does.

#include "panels/TavroPanelService.h"
#include "panels/TavroWorkspace.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPen>
#include <QUrl>

#include <functional>

namespace TestSupport {

// Notes what the file manager was asked to show instead of showing it.
struct FakeWorkspace : TavroWorkspace {
    QList<QList<QUrl>> revealed;
    void activateFileViewerSelectingURLs(const QList<QUrl>& urls, std::function<void()>) override
    {
        revealed << urls;
    }
};

// Answers the panel service's requests as a test says, noting what was asked.
struct FakePanels {
    explicit FakePanels(TavroPanelService& service)
    {
        QObject::connect(&service, &TavroPanelService::requested, &service,
                         [this](TavroPanelRequest* request) {
                             asked.append(request->options());
                             if (answer)
                                 answer(request);
                         });
    }
    QList<TavroPanelRequest::Options> asked;
    std::function<void(TavroPanelRequest*)> answer;
};

// A 300 px cover picture (PNG): a gradient between two colours with a ring.
inline QByteArray coverPng(const QColor& from, const QColor& to)
{
    QImage image(300, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 300, 300);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 18));
    painter.drawEllipse(QPoint(150, 150), 80, 80);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace TestSupport
