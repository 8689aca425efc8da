/*
 * Runs already compiled queries on the calling thread's database and returns their results as
 * name=value row lists, as files written from blob columns, or as column type codes. Row reading
 * and blob saving both go through Run, which binds the parameters, owns the transaction and hands
 * each fetched record to a lambda. The column type query takes its own path: it prepares the
 * statement but does not execute it. Failures, including exceptions thrown inside those lambdas,
 * come back as false with the text in error. Whatever was collected before a failure stays in the
 * caller's containers.
 */
#include "ai/data/AIDataExec.h"

#include <cstdint>
#include <fstream>
#include <functional>

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "service/config/IBUtils.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/IsoDateTime.h"

namespace orvix {

namespace {

// The parameter's text converted by its field type; false with the error text.
bool BindParam(db::Param& param, const TAIDataParam& value, AnsiString& error) {
    // The trimmed copy serves only the converted types. Strings bind the original value, so their
    // outer spaces survive, and error messages quote the original too.
    AnsiString text = Trim(value.value);
    switch (value.field_type) {
        case ft::kSmallint:
        case ft::kInteger:
        case ft::kWord:
        case ft::kAutoInc:
        case ft::kLargeint: {
            // Out of the 32-bit range is no number either.
            const int64_t number = AIDataIntegerValue(text);
            // The range is checked before narrowing: 3000000000 binds as 0, where a bare cast
            // would give -1294967296.
            param.SetInteger(number >= INT32_MIN && number <= INT32_MAX ? static_cast<int32_t>(number) : 0);
            return true;
        }
        case ft::kBoolean: {
            bool flag = false;
            if (!TryParseBool(text, flag)) {
                error = "Nie udalo sie odczytac wartosci logicznej \"" + value.value +
                        "\" (oczekiwane: \"1\"/\"0\", \"true\"/\"false\" albo \"tak\"/\"nie\").";
                return false;
            }
            param.SetInteger(flag ? 1 : 0);
            return true;
        }
        case ft::kFloat:
        case ft::kCurrency:
        case ft::kBCD: {
            // Works on a local copy, so the decimal separator changes for this conversion only.
            // With commas turned into dots, "12,5" and "12.5" both bind 12.5. Text that still
            // doesn't parse binds 0, while a bad boolean or date stops the query.
            TFormatSettings fs = FormatSettings();
            fs.DecimalSeparator = '.';
            double number = 0;
            if (!TryStrToFloat(StringReplace(text, ",", ".", rfReplaceAll), number, fs)) number = 0;
            param.SetDouble(number);
            return true;
        }
        case ft::kDate:
        case ft::kTime:
        case ft::kDateTime: {
            TDateTime moment = 0;
            if (!TryParseIsoDateTime(text, moment, true)) {
                error = "Nie udalo sie odczytac daty/godziny \"" + value.value +
                        "\" (oczekiwany format ISO: \"RRRR-MM-DD\" albo \"RRRR-MM-DD GG:MM:SS\").";
                return false;
            }
            // A TDateTime holds days in its whole part and the time of day in its fraction.
            // 45000.75 therefore binds as 45000 for a date field and as 0.75, which is 18:00, for
            // a time field.
            if (value.field_type == ft::kDate) moment = static_cast<double>(static_cast<int64_t>(moment));
            if (value.field_type == ft::kTime) moment = moment - static_cast<double>(static_cast<int64_t>(moment));
            param.SetDateTime(moment);
            return true;
        }
        default:
            param.SetString(value.value);
            return true;
    }
}

// Runs the query and calls each_record for every fetched record.
bool Run(const TAIDataCompiledQuery& query, AnsiString& error,
         const std::function<void(const db::Statement&)>& each_record) {
    error.clear();
    db::Database* database = AIDataThreadDatabase(error);
    if (database == nullptr) return false;
    // Declared outside the try so that the catch block can still roll it back. The statement lives
    // inside the try, so unwinding destroys it before that rollback.
    std::unique_ptr<db::Transaction> transaction;
    try {
        transaction = IBGetTransaction(database, true, true);
        auto statement = IBGetSQL(database, transaction.get(), query.sql);
        for (const TAIDataParam& param : query.params) {
            if (!BindParam(statement->ParamByName(param.name), param, error)) {
                // The statement was created on this transaction, so it is released before the
                // transaction ends; the success path keeps the same order. BindParam has already
                // filled error.
                statement.reset();
                transaction->Rollback();
                return false;
            }
        }
        // An exception from each_record ends the loop and lands in the catch below, so a callback
        // can abort the whole query by throwing.
        for (statement->ExecQuery(); !statement->Eof(); statement->Next()) each_record(*statement);
        statement->Close();
        statement.reset();
        transaction->Commit();
        return true;
    } catch (const std::exception& e) {
        error = ExceptionText(e);
        try {
            // The pointer is still null if obtaining the transaction was what failed, and the
            // transaction may no longer be active if the exception came later.
            if (transaction && transaction->Active()) transaction->Rollback();
        } catch (const std::exception&) {
            // The connection is gone; the statement's error is what the caller needs.
            LogSwallowed("AIDataExec rollback");
        }
        return false;
    }
}

int FieldTypeCode(const db::Field& field) {
    switch (field.SqlType()) {
        case db::sqltype::kVarying:
        case db::sqltype::kText:
            return ft::kString;
        case db::sqltype::kLong:
            // A non-zero scale marks a NUMERIC or DECIMAL kept as a scaled integer, such as 12.34
            // stored as 1234 with scale -2, so it is reported as a float.
            return field.SqlScale() == 0 ? ft::kInteger : ft::kFloat;
        case db::sqltype::kShort:
            return field.SqlScale() == 0 ? ft::kSmallint : ft::kFloat;
        case db::sqltype::kInt64:
            return field.SqlScale() == 0 ? ft::kLargeint : ft::kFloat;
        case db::sqltype::kDouble:
        case db::sqltype::kFloat:
        case db::sqltype::kDFloat:
            return ft::kFloat;
        case db::sqltype::kTimestamp:
            return ft::kDateTime;
        case db::sqltype::kBlob:
            // Subtype 1 is the text blob and maps to a memo; other subtypes count as binary.
            return field.SqlSubType() == 1 ? ft::kMemo : ft::kBlob;
        case db::sqltype::kTime:
            return ft::kTime;
        case db::sqltype::kDate:
            return ft::kDate;
        default:
            return ft::kUnknown;
    }
}

}  // namespace

// The way the data-access layer shows a field (the rtl's default settings).
AnsiString AIDataFieldText(const db::Field& field) {
    if (field.IsNull()) return {};
    switch (field.SqlType()) {
        case db::sqltype::kShort:
        case db::sqltype::kLong:
        case db::sqltype::kInt64:
            // Unscaled integers avoid the double conversion, which would lose digits above 2^53.
            if (field.SqlScale() == 0) return IntToStr(field.AsInt64());
            return FloatToStr(field.AsDouble());
        case db::sqltype::kDouble:
        case db::sqltype::kFloat:
        case db::sqltype::kDFloat:
            return FloatToStr(field.AsDouble());
        case db::sqltype::kTimestamp:
            return DateTimeToStr(field.AsDateTime());
        case db::sqltype::kDate:
            return DateToStr(field.AsDateTime());
        case db::sqltype::kTime:
            return TimeToStr(field.AsDateTime());
        default:
            return field.AsString();
    }
}

// On success error is left untouched, so callers clear it beforehand.
db::Database* AIDataThreadDatabase(AnsiString& error) {
    db::Database* database = IBThreadDB_Get();
    if (database == nullptr)
        error = AnsiString(
            "Brak połączenia z bazą danych w tym kontekście wykonania - narzędzia danych działają w Orvixie i w "
            "programach towarzyszących, a w OrvixWWW wyłącznie wewnątrz wydruku FastReport."_w);
    return database;
}

bool AIDataExecQuery(const TAIDataCompiledQuery& query, std::vector<TStringList>& rows, AnsiString& error) {
    // One buffer for the entries: each becomes one allocation of the list, not three.
    AnsiString entry;
    return Run(query, error, [&](const db::Statement& statement) {
        // The row is added before its fields are read, so a record with only empty fields still
        // yields an empty list and rows keeps one entry per record. Existing rows are not cleared.
        TStringList& row = rows.emplace_back();
        row.Reserve(statement.FieldCount());
        for (int i = 0; i < statement.FieldCount(); ++i) {
            const db::Field& field = statement.Fields(i);
            AnsiString text = AIDataFieldText(field);
            // Null and empty text both leave the name out of the row, so a reader can't tell them
            // apart.
            if (text.empty()) continue;
            entry.assign(field.Name());
            entry += '=';
            entry += text;
            row.Add(entry);
        }
    });
}

bool AIDataExecSaveBlobs(const TAIDataCompiledQuery& query, std::string_view id_field, std::string_view binary_field,
                         TStringList* rows_without_file, AnsiString& error, TStringList& saved_ids,
                         const std::map<AnsiString, std::string>& id_to_path) {
    return Run(query, error, [&](const db::Statement& statement) {
        const db::Field* id = nullptr;
        const db::Field* blob = nullptr;
        for (int i = 0; i < statement.FieldCount(); ++i) {
            const db::Field& field = statement.Fields(i);
            // Names match without regard to case, and the first matching column wins when a name
            // repeats.
            if (id == nullptr && SameText(field.Name(), id_field)) id = &field;
            if (blob == nullptr && SameText(field.Name(), binary_field)) blob = &field;
        }
        if (id == nullptr) return;
        AnsiString id_text = AIDataFieldText(*id);
        // Keys must be spelled exactly as AIDataFieldText writes the id, for example "7" for an
        // integer 7. Records without a matching key or with a blank path are skipped without an
        // error.
        auto path = id_to_path.find(id_text);
        if (path == id_to_path.end() || Trim(path->second).empty() || blob == nullptr) return;
        // Checked before the file is opened, so a null blob neither creates a file nor truncates
        // an existing one.
        if (blob->IsNull()) {
            if (rows_without_file != nullptr) rows_without_file->Add(id_text);
            return;
        }
        std::ofstream out(path->second, std::ios::binary | std::ios::trunc);
        // Throwing makes Run roll back and return false; files and ids saved from earlier records
        // remain.
        if (!out) throw Exception(AnsiString("Nie można utworzyć pliku \""_w) + path->second + "\".");
        blob->SaveToStream(out);
        // Closing flushes the buffered data, so testing the stream afterwards also catches a late
        // write error such as a full disk. The id is recorded only after that test.
        out.close();
        if (!out) throw Exception(AnsiString("Nie można zapisać pliku \""_w) + path->second + "\".");
        saved_ids.Add(id_text);
    });
}

bool AIDataQueryColumnTypes(const TAIDataCompiledQuery& query, TStringList& column_types, AnsiString& error) {
    error.clear();
    db::Database* database = AIDataThreadDatabase(error);
    if (database == nullptr) return false;
    try {
        IBInTransaction(database, true, [&](db::Transaction& transaction) {
            auto statement = IBGetSQL(database, &transaction, query.sql);
            // Preparing is enough to learn the columns, so no parameters are bound and no records
            // are fetched.
            statement->Prepare();
            for (int i = 0; i < statement->FieldCount(); ++i) {
                const db::Field& field = statement->Fields(i);
                // Each entry pairs the column name with the numeric ft code, in select order, and
                // is appended to what the list already holds.
                column_types.Add(field.Name() + "=" + IntToStr(FieldTypeCode(field)));
            }
        });
        return true;
    } catch (const std::exception& e) {
        error = ExceptionText(e);
        return false;
    }
}

}  // namespace orvix
