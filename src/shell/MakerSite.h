#pragma once
#include <QString>

// The maker's web site (help pages, the About link): [RUN] "webSite" of the
// program INI file, e.g. "http://www.example.com". Empty when not set.
QString MakerSite();
// A help page under "/TavuHelp/" of the site.
QString HelpPageUrl(const QString &page);
