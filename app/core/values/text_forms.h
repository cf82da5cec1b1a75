#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace mirrow::app {

// A value's text form, as logs and diagnostics show it: texts as they are, "null" for none, numbers in
// their shortest decimal form (a whole real number keeps ".0"), lists as "[a, b]" and maps as
// "{key: value, other: value}".
QString textForm(const QVariant &value);

// The main records of the app, for their text forms and equality rules.
enum class RecordKind { Access, Node, Plan, User, StoreCredit, Coupon, WithdrawalOption };

// "Order {…}", "Node {…}", "Plan {…}" of the record's JSON map; "User { data: {…}}" of a user's raw data;
// the bare text form of the map for the other kinds.
QString recordTextForm(RecordKind kind, const QVariantMap &json);

// The field that identifies a record of a kind ("id" of a plan, "number" of a store credit, "code" of a
// coupon, "id" of a withdrawal option); empty for kinds compared as whole values.
QString recordIdentityField(RecordKind kind);

// Two records are equal only when both are of one kind and, for kinds with an identity field, agree on
// that field (other kinds: on every field).
bool sameRecord(RecordKind kindA, const QVariantMap &a, RecordKind kindB, const QVariantMap &b);

}  // namespace mirrow::app
