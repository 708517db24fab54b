/*
 * Holds one panel's options and its single answer: accept() or reject() sets m_finished and emits
 * finished once, and every later answer is ignored.
 */
#include "TavroPanelRequest.h"

TavroPanelRequest::TavroPanelRequest(const Options& options, QObject* parent)
    : QObject(parent), m_options(options)
{
}

void TavroPanelRequest::accept(const QList<QUrl>& urls)
{
    if (m_finished)
        return;
    m_finished = true;
    m_accepted = true;
    // Stored only on accept, so a rejected request keeps an empty result.
    m_result = urls;
    Q_EMIT finished();
}

void TavroPanelRequest::reject()
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished();
}

void TavroPanelRequest::setShownFolder(const QUrl& folder)
{
    if (folder == m_shownFolder)
        return;
    m_shownFolder = folder;
    Q_EMIT shownFolderChanged();
}
