#pragma once

#include <QString>

class TQuery;

// The look-up's second try, when the described statement found nothing:
// the rows of `table` whose name (`nameColumn`) begins, by its initials
// with any reading of each Chinese character, with what was typed. Opened
// on `query` ("select * … where iid in (…)" with the `order` clause, empty
// for the database's order), so one match fills and several open the
// picker as any look-up result does. Where the index of initials keeps the
// names, it gives the matches in that order and only the rows shown are
// read (TQuery::OpenByKeys). Returns 0, 1, or 2 for two or more
// rows, which is all a look-up needs to know: the rows are matched once,
// never counted by a second pass. With none the query is left open on an
// empty result.
int OpenByAnyReading(TQuery &query, const QString &table, const QString &nameColumn, const QString &typed,
                     const QString &order);
