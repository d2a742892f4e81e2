#pragma once

#include <QString>

#include "database/Statement.h"

// The statements of the page analysis on lwebtext (one row per analysed address).
namespace analysissql {

// select lid from lwebtext where lurl=:url
Statement selectWebTextId(const QString& url);

// insert into lwebtext(ltitle,lkey,ldescript,lurl,ltext) values (...)
Statement insertWebText(const QString& title, const QString& keywords, const QString& description,
                        const QString& url, const QString& body);

// update lwebtext set ltitle=..,lkey=..,ltext=..,ldescript=.. where lid=..
Statement updateWebText(const QString& title, const QString& keywords, const QString& body,
                        const QString& description, qint64 lid);

}  // namespace analysissql
