#pragma once

#include <QString>

// Which database the program works on: the SQLite file beside the program
// (no [Database] section in the settings file), or a PostgreSQL server
// shared by several tills:
//
//   [Database]
//   Engine=PostgreSQL
//   Host=192.168.1.10      (or a folder holding the server's socket)
//   Port=5432
//   Database=kelvaro
//   User=till1
//   Service=kelvaro        (instead of the four above: a libpq service)
//
// The password is never in the settings: libpq reads it from ~/.pgpass (or
// the file PGPASSFILE names) or the service file.
struct DatabaseConfig {
    QString engine; // empty or "SQLite": the file; "PostgreSQL": a server
    QString host;
    QString port;
    QString database;
    QString user;
    QString service;

    bool IsServer() const;
    // Why the section cannot be used (an Engine the program does not know,
    // named in the message); empty when it can.
    QString Problem() const;
    // The libpq connection text: "host='…' port='…' dbname='…' user='…'".
    QString ConnectionText() const;
    // "192.168.1.10:5432/kelvaro", for the user to see which server.
    QString Description() const;

    // The [Database] section of a settings file (a missing file or section: the SQLite file).
    static DatabaseConfig Read(const QString &iniPath);
    // The settings file of the running program.
    static DatabaseConfig OfProgram();
};
