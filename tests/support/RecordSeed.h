// The records the engine's task, order and order-line queries read: a task with every join filled,
// one without joins, one without an executor, and an order with lines deleted, cancelled and
// archived among them. Shared by the tests of the queries and of the script text functions.
#pragma once

#include <functional>
#include <string>

namespace orvix::testing {

// Tasks 70 (complete), 72 (no customer, addressee, stage or installation) and 73 (no executor),
// with the dictionary, operators, customer, contacts, project, installation and device they name.
inline void SeedTaskRecords(const std::function<void(const std::string&)>& Sql) {
    Sql("INSERT INTO SLOWNIK (ID, NAZWA) VALUES (1, 'Krakow')");
    Sql("INSERT INTO SLOWNIK (ID, NAZWA) VALUES (2, 'malopolskie')");
    Sql("INSERT INTO SLOWNIK (ID, NAZWA) VALUES (3, 'Montaz')");
    Sql("INSERT INTO SLOWNIK (ID, NAZWA) VALUES (4, 'Serwis')");
    Sql("INSERT INTO SLOWNIK (ID, NAZWA) VALUES (5, 'Tarnow')");
    Sql("INSERT INTO SLOWNIK (ID, NAZWA) VALUES (6, 'Polska')");
    Sql("INSERT INTO SLOWNIK (ID, NAZWA) VALUES (7, 'szt')");
    Sql("INSERT INTO OPERATOR (ID, IMIE, NAZWISKO, KOMUNIKATORID) VALUES (10, 'Jan', 'Nowak', 'jn')");
    Sql("INSERT INTO OPERATOR (ID, IMIE, NAZWISKO) VALUES (11, 'Ewa', 'Lis')");
    Sql("INSERT INTO OPERATOR (ID, IMIE, NAZWISKO) VALUES (12, 'Adam', 'Kot')");
    Sql("INSERT INTO KONTRAHENT (ID, SKROTNAZWY, PELNANAZWA, NIP, IDMANAGERA, IDFORMYPLATNOSCI, KIERUNEK, "
        "TELEFON1, TELEFON2, TELEFONKOMORKOWY, ADRES, ADRESDOM, ADRESMIESZKANIE, KODPOCZTOWY, IDMIASTO) "
        "VALUES (20, 'ACME', 'ACME Sp. z o.o.', '123', 12, 1, '12', '111', '222', '600', 'Dluga', '5', '7', "
        "'30-001', 1)");
    Sql("INSERT INTO ADRESYEMAIL (ID, EMAIL) VALUES (30, 'a@b.pl')");
    Sql("INSERT INTO KONTAKTY (ID, KONTAKT, IDADRESUEMAIL, KIERUNEK, TELEFON1, ADRES, KODPOCZTOWY, IDMIASTO, "
        "PLEC, TELEFON2, TELEFONKOMORKOWY) VALUES (31, 'Anna Wrona', 30, '14', '333', 'Krotka 1', '33-100', 5, "
        "0, NULL, '700')");
    Sql("INSERT INTO KONTAKTY (ID, KONTAKT, TELEFON1, TELEFON2) VALUES (32, 'Piotr Sowa', '444', '555')");
    Sql("INSERT INTO INWESTYCJA (ID, NAZWA, NUMERSTR, IDMANAGERA) VALUES (40, 'Hala', 'P/1', 11)");
    Sql("INSERT INTO INWESTYCJAETAP (ID, IDINWESTYCJA, NAZWA, IDTYP, LP) VALUES (41, 40, 'Etap A', 3, 2)");
    Sql("INSERT INTO MIEJSCAINSTALACJI (ID, ADRES, KODPOCZTOWY, IDMIASTO, IDWOJEWODZTWO, TELEFON1, KIERUNEK, "
        "TELEFONKOMORKOWY) VALUES (50, 'Polna 3', '30-002', 1, 2, '888', '12', '601')");
    Sql("INSERT INTO INSTALACJE (ID, NAZWA, IDMIEJSCAINSTALACJI, IDKONTAKT) VALUES (51, 'Kotlownia', 50, 32)");
    Sql("INSERT INTO URZADZENIADANE (ID, NRSERYJNY1, NRSERYJNY2) VALUES (60, 'SN1', 'SN2')");
    Sql("INSERT INTO URZADZENIA (ID, NAZWA, IDURZADZENIADANE) VALUES (61, 'Piec', 60)");
    Sql("INSERT INTO ZADANIA (ID, TEMAT, IDZLECENIOBIORCY, IDZLECENIODAWCY, IDKONTRAHENTA, IDETAPU, "
        "IDINSTALACJI, IDURZADZENIA, IDADRESATA, IDRODZAJZADANIA, STATUS, PRIORYTET, FAKTTIMER, ROZLTIMER, "
        "TERMINROZPOCZECIA, TERMINZAKONCZENIA, UWAGI) VALUES (70, 'Przeglad', 10, 11, 20, 41, 51, 61, 31, 4, "
        "1, 1, 200, 50, '2026-03-03 15:00:00', '2026-03-05 09:00:00', 'krotko')");
    Sql("INSERT INTO ZADANIAOP (ID, IDZADANIA, IDOPERATORA) VALUES (71, 70, 12)");
    // A task without customer, addressee, stage or installation.
    Sql("INSERT INTO ZADANIA (ID, TEMAT, IDZLECENIOBIORCY) VALUES (72, 'Puste', 11)");
    // A task without any executor.
    Sql("INSERT INTO ZADANIA (ID, TEMAT) VALUES (73, 'Niczyje')");
}

// Order 90 of customer 20 with lines 91 and 92, 93 deleted, 94 cancelled and 95 archived; needs
// the task records.
inline void SeedOrderRecords(const std::function<void(const std::string&)>& Sql) {
    Sql("INSERT INTO FAKHEAD (ID, NUMER, NUMER_STR) VALUES (80, '17', '')");
    Sql("INSERT INTO TOWARY (ID, NAZWA, SKROTNAZWY, MASA, IDJEDNOSTKI) VALUES (81, 'Kociol', 'KOC', 0.125, 7)");
    Sql("INSERT INTO ZAMHEAD (ID, IDKONTRAHENTA, IDODBIORCYFPP, IDODBIORCY, IDOPERATORA, NETTO, VAT, RABAT, STATUS, "
        "STAN, PRIORYTET, IDFORMYPLATNOSCI, IDTRANSPORTU, IDFAKTURY, IDINSTALACJI, IDETAPU, IDSPEDYCJAPANSTWO) "
        "VALUES (90, 20, 20, 31, 10, 100, 23, 5, 1, 1, 2, 1, 1, 80, 51, 41, 6)");
    struct Line {
        int id, lp, usuniety, anulowany, archiwalny;
        double ilosc;
    } lines[] = {
        {91, 2, 0, 0, 0, 2}, {92, 1, 0, 0, 0, 3}, {93, 3, 1, 0, 0, 5}, {94, 4, 0, 1, 0, 7}, {95, 5, 0, 0, 1, 11}};
    for (const auto& l : lines)
        Sql("INSERT INTO ZAMDETAIL (ID, IDHEAD, IDTOWARU, LP, NAZWA, ILOSC, ILOSCDOSTEPNA, CENANETTO, RABATPROC, "
            "USUNIETY, ANULOWANY, ARCHIWALNY, IDURZADZENIA) VALUES (" +
            std::to_string(l.id) + ", 90, 81, " + std::to_string(l.lp) + ", 'L" + std::to_string(l.lp) + "', " +
            std::to_string(l.ilosc) + ", 1, 0.6875, 0, " + std::to_string(l.usuniety) + ", " +
            std::to_string(l.anulowany) + ", " + std::to_string(l.archiwalny) + ", 61)");
}

}  // namespace orvix::testing
