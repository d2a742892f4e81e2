#include "database/GuardedApi.h"

#include "database/Schema.h"
#include "database/Timeouts.h"

namespace database::guarded {
namespace {

// Days left of a keyword's paid period, as the statements count them (midnights crossed).
const QString kDaysLeft =
    QStringLiteral("(CAST(k.lmemtimeend AS date) - CAST(LOCALTIMESTAMP AS date))");

struct Function {
  const char* name;
  const char* parameters;  // after p_token; every one defaults to NULL
  const char* returns;
  const char* body;  // PL/pgSQL, between BEGIN and END; v_code is declared for it
  const char* declare = "";
};

// The helpers of seo_private run only inside the functions of seo_api (or the guard's trigger),
// whose search_path is pinned: no client can call them (EXECUTE revoked from PUBLIC, no USAGE on
// the schema; tst_guarded checks both), so they run under that pinned path and carry no SET of
// their own, which would save, set and restore the setting and look the path up again at every
// nested call. Every table they name is schema-qualified all the same. The trigger's function,
// which any insert into the accounts can fire, keeps its own.

// The session's account code; ends the call when the token is no live session's.
const char* kSessionFunction = R"(
CREATE OR REPLACE FUNCTION seo_private.session_code(p_token text) RETURNS varchar
LANGUAGE plpgsql AS $f$
DECLARE
  v_hash bytea;
  v_code varchar;
  v_expires timestamptz;
BEGIN
  IF p_token IS NULL OR length(p_token) <> 64 THEN
    RAISE EXCEPTION '会话无效，请重新登录' USING ERRCODE = '28000';
  END IF;
  v_hash := sha256(convert_to(p_token, 'UTF8'));
  SELECT s.lcode_disc, s.lexpires INTO v_code, v_expires
    FROM seo_private.lsession s WHERE s.ltoken = v_hash;
  IF v_code IS NULL OR v_expires <= now() THEN
    RAISE EXCEPTION '会话无效或已过期，请重新登录' USING ERRCODE = '28000';
  END IF;
  -- A session in use stays alive; written at most once per six hours.
  IF v_expires < now() + interval '6 hours' THEN
    UPDATE seo_private.lsession SET lexpires = now() + interval '12 hours' WHERE ltoken = v_hash;
  END IF;
  RETURN v_code;
END $f$)";

// The session's code when it is the one the statement names; a call for another account ends.
const char* kOwnFunction = R"(
CREATE OR REPLACE FUNCTION seo_private.own_code(p_token text, p_code text) RETURNS varchar
LANGUAGE plpgsql AS $f$
DECLARE
  v_code varchar := seo_private.session_code(p_token);
BEGIN
  IF p_code IS DISTINCT FROM v_code THEN
    RAISE EXCEPTION '只能操作本帐号的数据' USING ERRCODE = '42501';
  END IF;
  RETURN v_code;
END $f$)";

// A new session for account v_lid; its token is returned once and kept only as a digest.
// (Assignments rather than PERFORM: PL/pgSQL evaluates a plain expression itself, a PERFORM as a
// statement of the executor's.)
const char* kOpenSession = R"(
CREATE OR REPLACE FUNCTION seo_private.open_session(p_code varchar, p_lid bigint) RETURNS text
LANGUAGE plpgsql AS $f$
DECLARE
  v_token text := replace(gen_random_uuid()::text, '-', '') || replace(gen_random_uuid()::text, '-', '');
  v_setting text;
BEGIN
  -- A session lost in a server crash only means signing in again: its commit need not wait for
  -- the disk.
  v_setting := set_config('synchronous_commit', 'off', true);
  INSERT INTO seo_private.lsession (ltoken, lcode_disc, lid, lexpires)
    VALUES (sha256(convert_to(v_token, 'UTF8')), p_code, p_lid, now() + interval '12 hours');
  -- At most five live sessions an account: the oldest end, and its expired ones with them (the
  -- other accounts' expired sessions go at sign-outs).
  DELETE FROM seo_private.lsession s WHERE s.lid = p_lid AND (s.lexpires < now() OR s.ltoken IN (
    SELECT o.ltoken FROM seo_private.lsession o WHERE o.lid = p_lid
     ORDER BY o.lcreated DESC, o.lexpires DESC OFFSET 5));
  RETURN v_token;
END $f$)";

// Failed sign-ins of an account, counted where the caller's transaction cannot take them back
// (a ROLLBACK after a batch of guesses would undo rows in a table): a sequence of the account's
// own, seo_private.lguard_<lid>, whose value is the end of its sign-in lock (seconds since 1970)
// * 1000 + the locks so far * 10 + the failures in a row. Made with the account (a trigger) and
// for every account when the deployment is set up.
const char* kGuardOf = R"(
CREATE OR REPLACE FUNCTION seo_private.guard_of(p_lid bigint) RETURNS regclass
LANGUAGE plpgsql AS $f$
DECLARE
  v_name text := 'seo_private.lguard_' || p_lid;
  v_guard regclass := to_regclass(v_name);
BEGIN
  IF v_guard IS NULL THEN
    EXECUTE format('CREATE SEQUENCE IF NOT EXISTS %s MINVALUE 0 START 0', v_name);
    v_guard := v_name::regclass;
  END IF;
  RETURN v_guard;
END $f$)";

const char* kMakeGuard = R"(
CREATE OR REPLACE FUNCTION seo_private.make_guard() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public, pg_temp AS $f$
BEGIN
  PERFORM seo_private.guard_of(NEW.lid);
  RETURN NULL;
END $f$)";

// The day's exchange credit is earned, not declared: the account has visited (counted or
// suspended, as the server recorded it today) as many distinct keywords of other accounts as the
// day's chances, or every one the run has to visit when there are fewer. A run that finds nothing
// of another account to visit earns it too: nobody's chances are taken, and an account alone on
// the service is not kept from its own.
const char* kCreditEarned = R"(
CREATE OR REPLACE FUNCTION seo_private.credit_earned(p_code varchar) RETURNS boolean
LANGUAGE sql STABLE AS $f$
SELECT (SELECT count(DISTINCT u.lkeyword) FROM seo_private.laudit u
         WHERE u.lactor = p_code AND u.laction IN ('visit', 'suspend')
           AND u.lowner IS DISTINCT FROM p_code
           AND u.ltime >= CAST(CAST(LOCALTIMESTAMP AS date) AS timestamptz))
    >= least(coalesce((SELECT max(c.lnumevery_seo) FROM public.lconfig_all c), 0),
             (SELECT count(*) FROM public.lkeyrecordsql k
               WHERE k.lstate = '激活' AND k.lup = 0 AND k.lcode_disc IS DISTINCT FROM p_code
                 AND (k.lnumremain > 0 OR $DAYS_LEFT > 0)))
$f$)";

// Audit rows are bounded per account: at most kAuditRowsPerDay a day (the action that would write
// one more is refused), and an account's rows older than kAuditDays go when it writes its first
// row of a day. The day's count is a row of its own (one upsert, not a count of the day's rows).
constexpr int kAuditRowsPerDay = 10000;
constexpr int kAuditDays = 180;

// One audit row within the actor's bound. PL/pgSQL keeps its statements' plans for the
// connection; a LANGUAGE sql function that writes is planned again at every call. (The bound was
// a function of its own, seo_private.audit_room, until issue 43: one call fewer per audited
// action; a deployment set up before keeps that function, unused.)
const char* kAudit = R"(
CREATE OR REPLACE FUNCTION seo_private.audit(p_actor varchar, p_action varchar, p_keyword bigint DEFAULT NULL,
                                  p_owner varchar DEFAULT NULL) RETURNS integer
LANGUAGE plpgsql AS $f$
DECLARE
  v_actor varchar := coalesce(p_actor, '');
  v_rows integer;
BEGIN
  INSERT INTO seo_private.laudit_day AS d (lactor, lday, lrows)
    VALUES (v_actor, CAST(LOCALTIMESTAMP AS date), 1)
    ON CONFLICT (lactor, lday) DO UPDATE SET lrows = d.lrows + 1
    RETURNING d.lrows INTO v_rows;
  IF v_rows > $ROWS_PER_DAY THEN
    RAISE EXCEPTION '今天的操作次数已达上限，请明天再试' USING ERRCODE = '54000';
  END IF;
  IF v_rows = 1 THEN
    DELETE FROM seo_private.laudit a
     WHERE a.lactor = v_actor AND a.ltime < now() - interval '$DAYS days';
    DELETE FROM seo_private.laudit_day a
     WHERE a.lactor = v_actor AND a.lday < CAST(LOCALTIMESTAMP AS date) - $DAYS;
  END IF;
  INSERT INTO seo_private.laudit (lactor, laction, lkeyword, lowner)
    VALUES (v_actor, p_action, p_keyword, p_owner);
  RETURN 1;
END $f$)";

// Name, e-mail and code look-ups answer without a session: at most 5 in one transaction, so a
// statement over a series of guesses ends at the sixth. Counted in a temporary table of the
// functions' owner (the client role can neither read, empty nor make one: it has no TEMPORARY
// right), emptied at every commit.
const char* kCountLookUp = R"(
CREATE OR REPLACE FUNCTION seo_private.count_look_up() RETURNS void
LANGUAGE plpgsql AS $f$
DECLARE
  v_count bigint;
BEGIN
  IF to_regclass('pg_temp.seo_look_ups') IS NULL THEN
    CREATE TEMPORARY TABLE seo_look_ups (lone integer) ON COMMIT DELETE ROWS;
  END IF;
  INSERT INTO pg_temp.seo_look_ups VALUES (1);
  SELECT count(*) INTO v_count FROM pg_temp.seo_look_ups;
  IF v_count > 5 THEN
    RAISE EXCEPTION '查询过于频繁，请稍后再试' USING ERRCODE = '54000';
  END IF;
END $f$)";

// Before the digest is compared: one sign-in of an account at a time (parallel guesses are all
// counted), and none while the account is locked. Gives the guess count as read under the lock.
// (Was seo_private.sign_in_check, which gave nothing, and the sign-in read the count again; a
// deployment set up before keeps that function, unused.)
const char* kSignInState = R"(
CREATE OR REPLACE FUNCTION seo_private.sign_in_state(p_lid bigint) RETURNS bigint
LANGUAGE plpgsql AS $f$
DECLARE
  v_state bigint;
  v_until bigint;
  v_now bigint := extract(epoch FROM now())::bigint;
BEGIN
  PERFORM pg_advisory_xact_lock(p_lid);
  v_state := coalesce(pg_sequence_last_value(seo_private.guard_of(p_lid)), 0);
  v_until := v_state / 1000;
  IF v_until > v_now THEN
    RAISE EXCEPTION '登录失败次数过多，该帐号已暂停登录，请%分钟后再试',
      ceil((v_until - v_now) / 60.0)::bigint USING ERRCODE = '28P01';
  END IF;
  RETURN v_state;
END $f$)";

// After it: a success clears the count; the fifth failure in a row locks the account for 15
// minutes, each further lock twice as long as the one before (at most a day).
const char* kSignInCounted = R"(
CREATE OR REPLACE FUNCTION seo_private.sign_in_counted(p_lid bigint, p_passed boolean) RETURNS void
LANGUAGE plpgsql AS $f$
DECLARE
  v_guard regclass := seo_private.guard_of(p_lid);
  v_state bigint := coalesce(pg_sequence_last_value(v_guard), 0);
  v_locks integer := (v_state / 10) % 100;
  v_failures integer := v_state % 10 + 1;
BEGIN
  IF p_passed THEN
    IF v_state <> 0 THEN PERFORM setval(v_guard, 0); END IF;
  ELSIF v_failures < 5 THEN
    PERFORM setval(v_guard, v_state - v_state % 10 + v_failures);
  ELSE
    v_locks := least(v_locks + 1, 99);
    PERFORM setval(v_guard, (extract(epoch FROM now())::bigint
                             + least(900 * power(2, v_locks - 1), 86400)::bigint) * 1000
                            + v_locks * 10);
  END IF;
END $f$)";

QString signInBody(const char* column) {
  return QStringLiteral(R"(
  SELECT a.lid, a.lcode_disc INTO v_account, v_code FROM public.luser_domain a
   WHERE a.%1 = p_name ORDER BY a.lid LIMIT 1;
  IF v_account IS NULL THEN RETURN; END IF;
  -- The count as read under the account's lock: no other sign-in of it runs meanwhile.
  v_state := seo_private.sign_in_state(v_account);
  SELECT count(*), min(a.lid) INTO v_count, v_lid FROM public.luser_domain a
   WHERE a.%1 = p_name AND a.lpass = p_digest;
  -- A success on a clean count changes nothing of it.
  IF v_count <> 1 OR v_state <> 0 THEN
    PERFORM seo_private.sign_in_counted(v_account, v_count = 1);
  END IF;
  v_done := seo_private.audit(v_code, CASE WHEN v_count = 1 THEN 'sign_in' ELSE 'sign_in_failed' END);
  IF v_count <> 1 THEN RETURN; END IF;
  IF v_lid <> v_account THEN
    SELECT a.lcode_disc INTO v_code FROM public.luser_domain a WHERE a.lid = v_lid;
  END IF;
  v_token := seo_private.open_session(v_code, v_lid);
  RETURN QUERY SELECT %2, v_token FROM public.luser_domain a WHERE a.lid = v_lid;)")
      .arg(QLatin1String(column));
}

// The columns of table as "a.col", those in hidden given as typed NULLs.
QString columnsOf(const QString& table, const QStringList& shown, const QStringList& hidden = {}) {
  QStringList out;
  for (const QString& c : database::schema::columnNames(table)) {
    if (hidden.contains(c))
      out << QStringLiteral("(NULL::public.%1).%2").arg(table, c);
    else if (shown.isEmpty() || shown.contains(c))
      out << QStringLiteral("a.") + c;
  }
  return out.join(QStringLiteral(", "));
}

const std::vector<Function>& functions() {
  static const std::vector<Function> all = {
      // Sign-in and sign-up.
      {"sign_in_by_name", "p_name text, p_digest text", "SETOF seo_private.account_row", nullptr,
       "v_count bigint; v_lid bigint; v_account bigint; v_token text; v_state bigint;"},
      {"sign_in_by_email", "p_name text, p_digest text", "SETOF seo_private.account_row", nullptr,
       "v_count bigint; v_lid bigint; v_account bigint; v_token text; v_state bigint;"},
      {"sign_in_by_code", "p_name text, p_digest text", "SETOF seo_private.account_row", nullptr,
       "v_count bigint; v_lid bigint; v_account bigint; v_token text; v_state bigint;"},
      {"sign_out", "", "integer", R"(
  DELETE FROM seo_private.lsession WHERE ltoken = sha256(convert_to(coalesce(p_token, ''), 'UTF8'))
    RETURNING lcode_disc INTO v_code;
  IF NOT FOUND THEN RETURN 0; END IF;
  -- Every account's expired sessions (a sign-in removes only its own account's).
  DELETE FROM seo_private.lsession WHERE lexpires < now();
  v_done := seo_private.audit(v_code, 'sign_out');
  RETURN 1;)"},
      {"grade_for", "p_money numeric", "SETOF public.ldlset", R"(
  v_code := seo_private.session_code(p_token);
  RETURN QUERY SELECT * FROM public.ldlset a WHERE a.lmoney <= p_money ORDER BY a.lmoney DESC;)"},
      {"record_login", "p_today text, p_id bigint", "integer", R"(
  v_code := seo_private.session_code(p_token);
  UPDATE public.luser_domain a SET lusetime_seo = left(p_today, 30), lusenum_seo = a.lusenum_seo + 1
   WHERE a.lid = p_id AND a.lcode_disc = v_code;
  GET DIAGNOSTICS v_count = ROW_COUNT;
  RETURN v_count;)",
       "v_count integer;"},
      {"confirm_code", "p_code text, p_id bigint, p_digest text", "TABLE(lcode_disc varchar)", R"(
  v_code := seo_private.session_code(p_token);
  RETURN QUERY SELECT a.lcode_disc FROM public.luser_domain a
   WHERE a.lcode_disc = p_code AND a.lid = p_id AND a.lpass = p_digest AND a.lcode_disc = v_code;)"},
      // A taken name or e-mail is told; nothing else of that account.
      {"sign_up_duplicates", "p_name text, p_email text",
       "TABLE(lid bigint, lemail varchar, lusername varchar)", R"(
  PERFORM seo_private.count_look_up();
  RETURN QUERY SELECT 0::bigint,
      CASE WHEN a.lemail = p_email THEN a.lemail END,
      CASE WHEN a.lusername = p_name THEN a.lusername END
    FROM public.luser_domain a WHERE a.lusername = p_name OR a.lemail = p_email;)"},
      {"sign_up_code_taken", "p_code text", "TABLE(lid bigint)", R"(
  PERFORM seo_private.count_look_up();
  RETURN QUERY SELECT 0::bigint FROM public.luser_domain a WHERE a.lcode_disc = p_code;)"},
      // The new account starts with no money: only its names, digest and promoter are taken.
      // Sign-ups wait for one another (on a table of their own, for the transaction only), so
      // that a name, e-mail or code taken since the client's checks stores nothing (0).
      {"sign_up", "p_code text, p_name text, p_digest text, p_email text, p_promoter text",
       "integer", R"(
  LOCK TABLE seo_private.lsign_up IN EXCLUSIVE MODE;
  IF EXISTS (SELECT 1 FROM public.luser_domain a
              WHERE a.lusername = p_name OR a.lemail = p_email OR a.lcode_disc = p_code) THEN
    RETURN 0;
  END IF;
  -- No account is its own promoter (it would earn a tenth of its own purchases).
  INSERT INTO public.luser_domain (lcode_disc, lusername, lpass, lemail, lcode_disc_from)
    VALUES (p_code, p_name, p_digest, p_email,
            CASE WHEN p_promoter = p_code THEN '' ELSE p_promoter END);
  GET DIAGNOSTICS v_count = ROW_COUNT;
  RETURN v_count;)",
       "v_count integer;"},
      // The account page.
      {"keyword_price", "", "TABLE(lmoneyone_seo numeric)", R"(
  v_code := seo_private.session_code(p_token);
  RETURN QUERY SELECT a.lmoneyone_seo FROM public.lconfig_all a;)"},
      {"own_money", "p_code text", "TABLE(lmoneynow numeric, lcode_disc_from varchar)", R"(
  v_code := seo_private.own_code(p_token, p_code);
  RETURN QUERY SELECT a.lmoneynow, a.lcode_disc_from FROM public.luser_domain a
   WHERE a.lcode_disc = v_code;)"},
      // The whole purchase in one transaction, every figure from the server: the price, the
      // total, the commission (a tenth, half to even), the balance check, the new end counted
      // from the server's today.
      {"keyword_purchase", "p_code text, p_lid bigint, p_months bigint, p_txid text",
       "TABLE(loutcome text, lmoneynow numeric, lmemtimeend timestamp)", R"(
  v_code := seo_private.own_code(p_token, p_code);
  IF p_months IS NULL OR p_months < 1 OR p_months > 1200 THEN
    RAISE EXCEPTION '请输入正确的购买月份' USING ERRCODE = '22023';
  END IF;
  SELECT a.lmoneyone_seo INTO v_price FROM public.lconfig_all a ORDER BY a.lid LIMIT 1;
  IF v_price IS NULL OR v_price < 1 THEN
    RAISE EXCEPTION '关键词购买价设置错误，请联系管理员' USING ERRCODE = '22023';
  END IF;
  v_total := round(v_price * p_months, 2);
  v_commission := floor(v_total / 10);
  IF v_total / 10 - v_commission > 0.5
     OR (v_total / 10 - v_commission = 0.5 AND mod(v_commission, 2) <> 0) THEN
    v_commission := v_commission + 1;
  END IF;
  SELECT a.lmoneynow, a.lcode_disc_from INTO v_balance, v_promoter
    FROM public.luser_domain a WHERE a.lcode_disc = v_code FOR UPDATE;
  IF NOT FOUND THEN
    RETURN QUERY SELECT 'account_missing'::text, NULL::numeric, NULL::timestamp; RETURN;
  END IF;$TXID_RETRY
  IF v_balance < v_total THEN
    RETURN QUERY SELECT 'balance_short'::text, v_balance, NULL::timestamp; RETURN;
  END IF;
  SELECT k.lmemtimeend INTO v_end FROM public.lkeyrecordsql k
   WHERE k.lid = p_lid AND k.lcode_disc = v_code FOR UPDATE;
  IF NOT FOUND THEN
    RETURN QUERY SELECT 'keyword_gone'::text, v_balance, NULL::timestamp; RETURN;
  END IF;
  v_start := CAST(LOCALTIMESTAMP AS date);
  IF v_end IS NOT NULL AND CAST(v_end AS date) > v_start THEN v_start := CAST(v_end AS date); END IF;
  v_new := v_start + CAST(p_months * 35 AS integer);
  UPDATE public.luser_domain a SET lmoneynow = a.lmoneynow - v_total WHERE a.lcode_disc = v_code;
$RECORDS
  UPDATE public.lkeyrecordsql k SET lmemtimeend = v_new WHERE k.lid = p_lid;
  RETURN QUERY SELECT 'bought'::text, v_balance - v_total, CAST(v_new AS timestamp);)",
       "v_price numeric; v_total numeric; v_commission numeric; v_balance numeric; "
       "v_promoter varchar; v_end timestamp; v_start date; v_new date; v_count integer;"},
      // After a purchase whose answer was lost: was it stored?
      {"purchase_stored", "p_txid text", "TABLE(ltxid varchar)", R"(
  v_code := seo_private.session_code(p_token);$STORED_LOOKUP)"},
      {"keyword_end", "p_id bigint, p_code text", "TABLE(lmemtimeend timestamp)", R"(
  v_code := seo_private.own_code(p_token, p_code);
  RETURN QUERY SELECT k.lmemtimeend FROM public.lkeyrecordsql k
   WHERE k.lid = p_id AND k.lcode_disc = v_code;)"},
      // Which of a new name or e-mail is taken, by this value only.
      {"details_duplicates", "p_email text, p_name text",
       "TABLE(lid bigint, lemail varchar, lusername varchar)", R"(
  v_code := seo_private.session_code(p_token);
  PERFORM seo_private.count_look_up();
  RETURN QUERY SELECT 0::bigint,
      CASE WHEN a.lemail = p_email THEN a.lemail END,
      CASE WHEN a.lusername = p_name THEN a.lusername END
    FROM public.luser_domain a WHERE a.lemail = p_email OR a.lusername = p_name;)"},
      // A name or e-mail another account has is never taken (sign-ups wait on the same lock).
      {"update_details", "p_name text, p_email text, p_digest text, p_code text", "integer", R"(
  v_code := seo_private.own_code(p_token, p_code);
  LOCK TABLE seo_private.lsign_up IN EXCLUSIVE MODE;
  IF EXISTS (SELECT 1 FROM public.luser_domain a WHERE a.lcode_disc <> v_code
                AND (a.lusername = p_name OR a.lemail = p_email)) THEN
    RAISE EXCEPTION '用户名或电子信箱已被其他帐号使用' USING ERRCODE = '23505';
  END IF;
  UPDATE public.luser_domain a SET lusername = p_name, lemail = p_email, lpass = p_digest
   WHERE a.lcode_disc = v_code;
  GET DIAGNOSTICS v_count = ROW_COUNT;
  v_done := seo_private.audit(v_code, 'details');
  RETURN v_count;)",
       "v_count integer;"},
      {"agent_levels", "", "SETOF public.ldlset", R"(
  v_code := seo_private.session_code(p_token);
  RETURN QUERY SELECT * FROM public.ldlset a WHERE a.lgrade > 0 ORDER BY a.lgrade;)"},
      // The keyword list and its rank update: the session's own keywords only.
      {"keyword_list", "p_code text", "SETOF public.lkeyrecordsql", R"(
  v_code := seo_private.own_code(p_token, p_code);
  RETURN QUERY SELECT * FROM public.lkeyrecordsql a WHERE a.lcode_disc = v_code;)"},
      {"keyword_rank_list", "p_code text", "SETOF public.lkeyrecordsql", R"(
  v_code := seo_private.own_code(p_token, p_code);
  RETURN QUERY SELECT k.* FROM public.lkeyrecordsql k WHERE k.lcode_disc = v_code
     AND (k.lstate = '激活' OR $DAYS_LEFT > 0);)"},
      {"keyword_rank_same", "p_date text, p_lid bigint", "integer", R"(
  v_code := seo_private.session_code(p_token);
  UPDATE public.lkeyrecordsql a SET ltimelast = left(p_date, 30), lup = 0
   WHERE a.lid = p_lid AND a.lcode_disc = v_code;
  GET DIAGNOSTICS v_count = ROW_COUNT;
  RETURN v_count;)",
       "v_count integer;"},
      {"keyword_rank_suspend", "p_date text, p_lid bigint", "integer", R"(
  v_code := seo_private.session_code(p_token);
  UPDATE public.lkeyrecordsql a SET lup = 1, ltimelast = left(p_date, 30)
   WHERE a.lid = p_lid AND a.lcode_disc = v_code;
  GET DIAGNOSTICS v_count = ROW_COUNT;
  RETURN v_count;)",
       "v_count integer;"},
      {"keyword_rank_moved", "p_page bigint, p_date text, p_lid bigint", "integer", R"(
  v_code := seo_private.session_code(p_token);
  UPDATE public.lkeyrecordsql a SET lnowpage = p_page, lup = 0, ltimelast = left(p_date, 30)
   WHERE a.lid = p_lid AND a.lcode_disc = v_code;
  GET DIAGNOSTICS v_count = ROW_COUNT;
  RETURN v_count;)",
       "v_count integer;"},
      // Editing: a new keyword starts unpaid and inactive (the table's defaults); a paid one is
      // neither changed nor deleted.
      {"keyword_add",
       "p_code text, p_keyword text, p_target text, p_kind text, p_url text, "
       "p_page bigint",
       "integer", R"(
  v_code := seo_private.own_code(p_token, p_code);
  IF (SELECT count(*) FROM public.lkeyrecordsql a WHERE a.lcode_disc = v_code) >= 5000 THEN
    RAISE EXCEPTION '关键词数量已达上限' USING ERRCODE = '54000';
  END IF;
  INSERT INTO public.lkeyrecordsql (lcode_disc, lkeyword, ltarget, lkind, lsearchurl, lnowpage)
    VALUES (v_code, p_keyword, p_target, p_kind, p_url, p_page)
    RETURNING lid INTO v_lid;
  IF v_lid IS NULL THEN RETURN 0; END IF;
  v_done := seo_private.audit(v_code, 'keyword_add', v_lid, v_code);
  RETURN 1;)",
       "v_lid bigint;"},
      {"keyword_change",
       "p_keyword text, p_target text, p_kind text, p_url text, p_page bigint, "
       "p_lid bigint, p_code text",
       "integer", R"(
  v_code := seo_private.own_code(p_token, p_code);
  UPDATE public.lkeyrecordsql k SET lkeyword = p_keyword, ltarget = p_target, lkind = p_kind,
      lsearchurl = p_url, luptime = LOCALTIMESTAMP, lnowpage = p_page
   WHERE k.lid = p_lid AND k.lcode_disc = v_code AND $DAYS_LEFT < 0;
  GET DIAGNOSTICS v_count = ROW_COUNT;
  IF v_count > 0 THEN v_done := seo_private.audit(v_code, 'keyword_change', p_lid, v_code); END IF;
  RETURN v_count;)",
       "v_count integer;"},
      {"keyword_delete", "p_code text, p_id bigint[]", "integer", R"(
  v_code := seo_private.own_code(p_token, p_code);
  WITH gone AS (DELETE FROM public.lkeyrecordsql k
                  WHERE k.lcode_disc = v_code AND k.lid = ANY (p_id) AND $DAYS_LEFT < 0
                  RETURNING k.lid)
  SELECT count(seo_private.audit(v_code, 'keyword_delete', gone.lid, v_code)) INTO v_count
    FROM gone;
  RETURN v_count;)",
       "v_count integer;"},
      {"keyword_own", "p_lid bigint, p_code text", "SETOF public.lkeyrecordsql", R"(
  v_code := seo_private.own_code(p_token, p_code);
  RETURN QUERY SELECT * FROM public.lkeyrecordsql a WHERE a.lid = p_lid AND a.lcode_disc = v_code;)"},
      {"keyword_deactivate_free", "p_code text", "integer", R"(
  v_code := seo_private.own_code(p_token, p_code);
  UPDATE public.lkeyrecordsql k SET lstate = '失活' WHERE k.lcode_disc = v_code AND $DAYS_LEFT < 0;
  GET DIAGNOSTICS v_count = ROW_COUNT;
  RETURN v_count;)",
       "v_count integer;"},
      // One unpaid keyword of an account is active at a time: the others go inactive here too.
      {"keyword_activate", "p_lid bigint", "integer", R"(
  v_code := seo_private.session_code(p_token);
  IF NOT EXISTS (SELECT 1 FROM public.lkeyrecordsql a WHERE a.lid = p_lid AND a.lcode_disc = v_code)
  THEN
    RETURN 0;
  END IF;
  UPDATE public.lkeyrecordsql k SET lstate = '失活'
   WHERE k.lcode_disc = v_code AND k.lid <> p_lid AND $DAYS_LEFT < 0;
  UPDATE public.lkeyrecordsql k SET lstate = '激活' WHERE k.lid = p_lid AND k.lcode_disc = v_code;
  GET DIAGNOSTICS v_count = ROW_COUNT;
  v_done := seo_private.audit(v_code, 'keyword_activate', p_lid, v_code);
  RETURN v_count;)",
       "v_count integer;"},
      // The exchange. Other accounts' keywords are read without their account and counters.
      {"exchange_own_active", "p_code text", "TABLE(lid bigint)", R"(
  v_code := seo_private.own_code(p_token, p_code);
  RETURN QUERY SELECT a.lid FROM public.lkeyrecordsql a
   WHERE a.lcode_disc = v_code AND a.lstate = '激活' AND a.lup = 0;)"},
      {"exchange_run_keywords", "", "SETOF public.lkeyrecordsql", R"(
  v_code := seo_private.session_code(p_token);
  RETURN QUERY SELECT $RUN_COLUMNS FROM public.lkeyrecordsql a
   WHERE a.lstate = '激活' AND a.lup = 0
     AND (a.lnumremain > 0 OR (CAST(a.lmemtimeend AS date) - CAST(LOCALTIMESTAMP AS date)) > 0);)"},
      {"exchange_count_visit", "p_lid bigint", "integer", R"(
  v_code := seo_private.session_code(p_token);
  UPDATE public.lkeyrecordsql k SET lnumall = k.lnumall + 1, lnumremain = k.lnumremain - 1
   WHERE k.lid = p_lid AND k.lstate = '激活' AND k.lup = 0 AND (k.lnumremain > 0 OR $DAYS_LEFT > 0)
   RETURNING k.lcode_disc INTO v_owner;
  IF NOT FOUND THEN RETURN 0; END IF;
  v_done := seo_private.audit(v_code, 'visit', p_lid, v_owner);
  RETURN 1;)",
       "v_owner varchar;"},
      {"exchange_suspend", "p_lid bigint, p_page bigint", "integer", R"(
  v_code := seo_private.session_code(p_token);
  UPDATE public.lkeyrecordsql k SET lup = 1
   WHERE k.lid = p_lid AND k.lnowpage = p_page AND k.lstate = '激活' AND k.lup = 0
   RETURNING k.lcode_disc INTO v_owner;
  IF NOT FOUND THEN RETURN 0; END IF;
  v_done := seo_private.audit(v_code, 'suspend', p_lid, v_owner);
  RETURN 1;)",
       "v_owner varchar;"},
      {"exchange_credit_today", "p_ip text, p_code text", "TABLE(lid bigint)", R"(
  v_code := seo_private.own_code(p_token, p_code);
  RETURN QUERY SELECT a.lid FROM public.lseoactlist a
   WHERE (a.lip = p_ip OR a.lcode_disc = v_code)
     AND (CAST(LOCALTIMESTAMP AS date) - CAST(a.ltime AS date)) = 0;)"},
      {"exchange_chances", "", "TABLE(lnumevery_seo integer)", R"(
  v_code := seo_private.session_code(p_token);
  RETURN QUERY SELECT a.lnumevery_seo FROM public.lconfig_all a;)"},
      // Recorded only once earned (seo_private.credit_earned); otherwise nothing is written and
      // the run may be made again today.
      {"exchange_record_credit", "p_ip text, p_code text", "integer", R"(
  v_code := seo_private.own_code(p_token, p_code);
  IF NOT seo_private.credit_earned(v_code) THEN RETURN 0; END IF;
  INSERT INTO public.lseoactlist (lip, lcode_disc) VALUES (left(p_ip, 64), v_code);
  GET DIAGNOSTICS v_count = ROW_COUNT;
  RETURN v_count;)",
       "v_count integer;"},
      // The day's chances once a credit is recorded for today, never more than the service gives.
      {"exchange_set_chances", "p_n bigint, p_code text", "integer", R"(
  v_code := seo_private.own_code(p_token, p_code);
  IF NOT EXISTS (SELECT 1 FROM public.lseoactlist a WHERE a.lcode_disc = v_code
                  AND (CAST(LOCALTIMESTAMP AS date) - CAST(a.ltime AS date)) = 0) THEN
    RETURN 0;
  END IF;
  UPDATE public.lkeyrecordsql k
     SET lnumremain = greatest(0, least(p_n, (SELECT max(c.lnumevery_seo) FROM public.lconfig_all c)))
   WHERE k.lcode_disc = v_code AND k.lstate = '激活';
  GET DIAGNOSTICS v_count = ROW_COUNT;
  v_done := seo_private.audit(v_code, 'chances', NULL, v_code);
  RETURN v_count;)",
       "v_count integer;"},
      // The analysed pages' shared texts.
      // The own version of a page first (seo_private.lwebtext_owner says who added which).
      {"webtext_id", "p_url text", "TABLE(lid bigint)", R"(
  v_code := seo_private.session_code(p_token);
  RETURN QUERY SELECT a.lid FROM public.lwebtext a
    LEFT JOIN seo_private.lwebtext_owner o ON o.lid = a.lid AND o.lcode_disc = v_code
   WHERE a.lurl = p_url ORDER BY (o.lid IS NOT NULL) DESC, a.lid DESC;)"},
      // Cut to the client's own lengths; at most 1,000 pages an account a day.
      {"webtext_add", "p_title text, p_key text, p_descript text, p_url text, p_text text",
       "integer", R"(
  v_code := seo_private.session_code(p_token);
  IF (SELECT count(*) FROM seo_private.lwebtext_owner o
       WHERE o.lcode_disc = v_code AND o.ltime > now() - interval '1 day') >= 1000 THEN
    RAISE EXCEPTION '今天保存的分析页面已达上限' USING ERRCODE = '54000';
  END IF;
  INSERT INTO public.lwebtext (ltitle, lkey, ldescript, lurl, ltext)
    VALUES (left(p_title, 50), left(p_key, 20), left(p_descript, 200), left(p_url, 2000),
            left(p_text, 4000))
    RETURNING lid INTO v_lid;
  IF v_lid IS NULL THEN RETURN 0; END IF;
  INSERT INTO seo_private.lwebtext_owner (lid, lcode_disc) VALUES (v_lid, v_code);
  RETURN 1;)",
       "v_lid bigint;"},
      // Only the account that added a page changes it; another's analysis of the same address is
      // stored as a version of its own.
      {"webtext_update", "p_title text, p_key text, p_text text, p_descript text, p_lid bigint",
       "integer", R"(
  v_code := seo_private.session_code(p_token);
  UPDATE public.lwebtext a SET ltitle = left(p_title, 50), lkey = left(p_key, 20),
      ltext = left(p_text, 4000), ldescript = left(p_descript, 200)
   WHERE a.lid = p_lid AND EXISTS (SELECT 1 FROM seo_private.lwebtext_owner o
                                    WHERE o.lid = a.lid AND o.lcode_disc = v_code);
  GET DIAGNOSTICS v_count = ROW_COUNT;
  IF v_count = 1 THEN RETURN 1; END IF;
  SELECT a.lurl INTO v_url FROM public.lwebtext a WHERE a.lid = p_lid;
  IF NOT FOUND THEN RETURN 0; END IF;
  RETURN seo_api.webtext_add(p_token, p_title, p_key, p_descript, v_url, p_text);)",
       "v_count integer; v_url text;"},
      // The configuration without its secrets (empty, so the client's checks still hold).
      {"service_config", "", "SETOF public.lconfig_all", R"(
  FOR v_row IN SELECT * FROM public.lconfig_all LOOP
$CONFIG_SECRETS
    RETURN NEXT v_row;
  END LOOP;)",
       "v_row public.lconfig_all;"},
      {"adverts", "p_kind bigint", "SETOF public.lad", R"(
  RETURN QUERY SELECT * FROM public.lad a WHERE a.lkind = p_kind;)"},
  };
  return all;
}

// The configuration's secrets: given to no client.
const QStringList& secretColumns() {
  static const QStringList all = {QStringLiteral("lbakpass"), QStringLiteral("lcndnspass"),
                                  QStringLiteral("lbakuser"), QStringLiteral("lcndnsuser")};
  return all;
}

// A purchase's client-made identifier is stored with its money record where the schema has the
// column for it: a retried purchase then charges nothing twice, and a lost answer can be looked up.
bool recordsCarryIdentifier() {
  return database::schema::columnNames(QStringLiteral("lrecord")).contains(QStringLiteral("ltxid"));
}

QString txidRetry() {
  if (!recordsCarryIdentifier()) return {};
  return QStringLiteral(R"(
  -- Asked with the buyer's row held: a purchase with the same identifier that held it first has
  -- ended by now and its record is seen (a second one would meet the unique identifier instead).
  IF p_txid IS NOT NULL AND EXISTS (SELECT 1 FROM public.lrecord r
                                     WHERE r.ltxid = p_txid AND r.lfrom = v_code) THEN
    RETURN QUERY SELECT 'already_bought'::text,
        (SELECT a.lmoneynow FROM public.luser_domain a WHERE a.lcode_disc = v_code),
        (SELECT k.lmemtimeend FROM public.lkeyrecordsql k
          WHERE k.lid = p_lid AND k.lcode_disc = v_code);
    RETURN;
  END IF;)");
}

QString purchaseRecords() {
  if (!recordsCarryIdentifier())
    return QStringLiteral(R"(
  IF v_commission > 0 THEN
    UPDATE public.luser_domain a SET lmoneyfrom = a.lmoneyfrom + v_commission,
        lmoneyfromall = a.lmoneyfromall + v_commission
     WHERE a.lcode_disc = v_promoter;
    INSERT INTO public.lrecord (lkind, lfrom, lto, ltext, lmoney)
      VALUES ('关键词提成', v_code, v_promoter, '关键词购买提成', v_total);
  END IF;)");
  return QStringLiteral(R"(
  IF v_commission > 0 THEN
    INSERT INTO public.lrecord (lkind, lfrom, lto, ltext, lmoney, ltxid)
      VALUES ('关键词提成', v_code, v_promoter, '关键词购买提成', v_total, p_txid);
  ELSE
    INSERT INTO public.lrecord (lkind, lfrom, lto, ltext, lmoney, ltxid)
      VALUES ('关键词购买', v_code, '', '关键词购买', v_total, p_txid);
  END IF;
  -- A lost answer is looked up by this record: without it, no purchase.
  GET DIAGNOSTICS v_count = ROW_COUNT;
  IF v_count <> 1 THEN
    RAISE EXCEPTION '购买记录未能保存，购买未完成' USING ERRCODE = '55000';
  END IF;
  IF v_commission > 0 THEN
    UPDATE public.luser_domain a SET lmoneyfrom = a.lmoneyfrom + v_commission,
        lmoneyfromall = a.lmoneyfromall + v_commission
     WHERE a.lcode_disc = v_promoter;
  END IF;)");
}

QString storedLookup() {
  if (!recordsCarryIdentifier()) return QStringLiteral("\n  RETURN;");
  return QStringLiteral(R"(
  RETURN QUERY SELECT r.ltxid FROM public.lrecord r WHERE r.ltxid = p_txid AND r.lfrom = v_code;)");
}

QString configSecrets() {
  QStringList out;
  for (const QString& c : secretColumns()) out << QStringLiteral("    v_row.%1 := '';").arg(c);
  return out.join(QLatin1Char('\n'));
}

QString runColumns() {
  // What the run needs to search for a keyword and count it; not whose it is.
  const QStringList shown = {QStringLiteral("lid"),        QStringLiteral("lkeyword"),
                             QStringLiteral("ltarget"),    QStringLiteral("lkind"),
                             QStringLiteral("lsearchurl"), QStringLiteral("lnowpage"),
                             QStringLiteral("lstate"),     QStringLiteral("lup")};
  QStringList hidden;
  for (const QString& c : database::schema::columnNames(QStringLiteral("lkeyrecordsql")))
    if (!shown.contains(c)) hidden << c;
  return columnsOf(QStringLiteral("lkeyrecordsql"), shown, hidden);
}

QString accountColumns() {
  QStringList shown = database::schema::columnNames(QStringLiteral("luser_domain"));
  shown.removeAll(QStringLiteral("lpass"));
  return columnsOf(QStringLiteral("luser_domain"), shown);
}

QString createFunction(const Function& f) {
  QString body = f.body ? QString::fromUtf8(f.body) : QString();
  const QString name = QLatin1String(f.name);
  if (name == QLatin1String("sign_in_by_name")) body = signInBody("lusername");
  if (name == QLatin1String("sign_in_by_email")) body = signInBody("lemail");
  if (name == QLatin1String("sign_in_by_code")) body = signInBody("lcode_disc");
  body.replace(QStringLiteral("%2"), accountColumns());
  body.replace(QStringLiteral("$DAYS_LEFT"), kDaysLeft);
  body.replace(QStringLiteral("$RUN_COLUMNS"), runColumns());
  body.replace(QStringLiteral("$CONFIG_SECRETS"), configSecrets());
  body.replace(QStringLiteral("$TXID_RETRY"), txidRetry());
  body.replace(QStringLiteral("$RECORDS"), purchaseRecords());
  body.replace(QStringLiteral("$STORED_LOOKUP"), storedLookup());
  QString parameters = QStringLiteral("p_token text DEFAULT NULL");
  for (const QString& p :
       QString::fromUtf8(f.parameters).split(QLatin1Char(','), Qt::SkipEmptyParts))
    parameters += QStringLiteral(", ") + p.trimmed() + QStringLiteral(" DEFAULT NULL");
  return QStringLiteral(
             "CREATE OR REPLACE FUNCTION seo_api.%1(%2) RETURNS %3\n"
             "LANGUAGE plpgsql SECURITY DEFINER\n"
             "SET search_path = pg_catalog, public, pg_temp\n"
             "SET statement_timeout = '%4s' SET lock_timeout = '%5ms' AS $f$\n"
             "#variable_conflict use_column\n"
             "DECLARE\n  v_code varchar;\n  v_done integer;\n  %6\nBEGIN%7\nEND $f$")
      .arg(name, parameters, QLatin1String(f.returns))
      .arg(database::timeouts::kStatementSeconds)
      // Money waits as briefly as the open deployment's purchase transaction.
      .arg(name == QLatin1String("keyword_purchase") ? database::timeouts::kMoneyLockMilliseconds
                                                     : database::timeouts::kLockSeconds * 1000)
      .arg(QString::fromUtf8(f.declare), body);
}

}  // namespace

QStringList functionNames() {
  QStringList out;
  for (const auto& f : functions()) out << QLatin1String(f.name);
  return out;
}

QStringList setupStatements(const QString& clientRole) {
  if (!database::schema::isPlainIdentifier(clientRole)) return {};
  const QString owner = QLatin1String(kOwnerRole);
  QStringList out;
  out << QStringLiteral(
             "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
             "CREATE ROLE %1 NOLOGIN; END IF; END $$")
             .arg(owner);
  out << QStringLiteral("ALTER ROLE %1 WITH NOLOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOINHERIT")
             .arg(owner);
  out << QStringLiteral("CREATE SCHEMA IF NOT EXISTS seo_private AUTHORIZATION %1").arg(owner);
  out << QStringLiteral("CREATE SCHEMA IF NOT EXISTS seo_api AUTHORIZATION %1").arg(owner);
  out << QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(owner);
  for (const QString& table : database::schema::tableNames()) {
    out << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON TABLE public.%1 TO %2")
               .arg(table, owner);
    out << QStringLiteral("GRANT USAGE ON SEQUENCE public.%1_lid_seq TO %2").arg(table, owner);
  }
  out << QStringLiteral("SET ROLE %1").arg(owner);
  out << QStringLiteral(
      "CREATE TABLE IF NOT EXISTS seo_private.lsession (ltoken bytea PRIMARY KEY, "
      "lcode_disc varchar(50) NOT NULL, lid bigint NOT NULL, lexpires timestamptz NOT NULL, "
      "lcreated timestamptz NOT NULL DEFAULT now())");
  out << QStringLiteral(
      "CREATE INDEX IF NOT EXISTS ix_lsession_lexpires ON seo_private.lsession (lexpires)");
  out << QStringLiteral("CREATE INDEX IF NOT EXISTS ix_lsession_lid ON seo_private.lsession (lid)");
  out << QStringLiteral(
      "CREATE TABLE IF NOT EXISTS seo_private.laudit (lid bigserial PRIMARY KEY, "
      "ltime timestamptz NOT NULL DEFAULT now(), lactor varchar(50) NOT NULL, "
      "laction varchar(20) NOT NULL, lkeyword bigint NOT NULL, lowner varchar(50))");
  out << QStringLiteral(
      "CREATE INDEX IF NOT EXISTS ix_laudit_lkeyword ON seo_private.laudit (lkeyword)");
  // The day's visits of an account (the credit), its rows by age (their bound).
  out << QStringLiteral(
      "CREATE INDEX IF NOT EXISTS ix_laudit_lactor ON seo_private.laudit (lactor, ltime)");
  // Account actions (sign-ins, sign-outs, details, keyword edits, chances) name no keyword.
  out << QStringLiteral("ALTER TABLE seo_private.laudit ALTER COLUMN lkeyword DROP NOT NULL");
  out << QStringLiteral(
      "CREATE TABLE IF NOT EXISTS seo_private.laudit_day (lactor varchar(50) NOT NULL, "
      "lday date NOT NULL, lrows integer NOT NULL, PRIMARY KEY (lactor, lday))");
  out << QString::fromUtf8(kAudit)
             .replace(QStringLiteral("$ROWS_PER_DAY"), QString::number(kAuditRowsPerDay))
             .replace(QStringLiteral("$DAYS"), QString::number(kAuditDays));
  out << QStringLiteral(
      "CREATE TABLE IF NOT EXISTS seo_private.lwebtext_owner (lid bigint PRIMARY KEY, "
      "lcode_disc varchar(50) NOT NULL, ltime timestamptz NOT NULL DEFAULT now())");
  out << QStringLiteral(
      "CREATE INDEX IF NOT EXISTS ix_lwebtext_owner_code ON seo_private.lwebtext_owner "
      "(lcode_disc, ltime)");
  // Locked by sign_up for its transaction; no client can reach it.
  out << QStringLiteral("CREATE TABLE IF NOT EXISTS seo_private.lsign_up (lid integer)");
  out << QStringLiteral(
             "CREATE OR REPLACE VIEW seo_private.account_row AS SELECT %1, NULL::text AS %2 "
             "FROM public.luser_domain a")
             .arg(accountColumns(), QLatin1String(kSessionColumn));
  out << QString::fromUtf8(kSessionFunction) << QString::fromUtf8(kOwnFunction)
      << QString::fromUtf8(kOpenSession) << QString::fromUtf8(kGuardOf)
      << QString::fromUtf8(kMakeGuard) << QString::fromUtf8(kCountLookUp)
      << QString(QString::fromUtf8(kCreditEarned)).replace(QStringLiteral("$DAYS_LEFT"), kDaysLeft)
      << QString::fromUtf8(kSignInState) << QString::fromUtf8(kSignInCounted);
  for (const auto& f : functions()) out << createFunction(f);
  // The helpers take the caller's search_path: pinned here as in the functions.
  out << QStringLiteral("SET search_path = pg_catalog, public, pg_temp");
  out << QStringLiteral("SELECT count(seo_private.guard_of(a.lid)) FROM public.luser_domain a");
  out << QStringLiteral("RESET search_path");
  out << QStringLiteral("RESET ROLE");
  out << QStringLiteral(
      "CREATE OR REPLACE TRIGGER luser_domain_guard AFTER INSERT ON public.luser_domain "
      "FOR EACH ROW EXECUTE FUNCTION seo_private.make_guard()");
  // The client role: nothing but the functions.
  out << QStringLiteral("REVOKE ALL ON SCHEMA seo_private FROM PUBLIC");
  out << QStringLiteral("REVOKE ALL ON ALL FUNCTIONS IN SCHEMA seo_api FROM PUBLIC");
  out << QStringLiteral("REVOKE ALL ON ALL FUNCTIONS IN SCHEMA seo_private FROM PUBLIC");
  for (const QString& table : database::schema::tableNames()) {
    out << QStringLiteral("REVOKE ALL ON TABLE public.%1 FROM %2, PUBLIC").arg(table, clientRole);
    out << QStringLiteral("REVOKE ALL ON SEQUENCE public.%1_lid_seq FROM %2, PUBLIC")
               .arg(table, clientRole);
  }
  // What no client has a use for and would only hold or fill with: sleeping (holds a pooled server
  // connection and its locks), advisory locks (outlive the transaction on a pooled server
  // connection), large objects (unbounded storage). Per database; the functions' owner loses them
  // too.
  out << QStringLiteral(
      "DO $$ DECLARE f regprocedure; BEGIN FOR f IN SELECT p.oid::regprocedure FROM pg_proc p "
      "WHERE p.pronamespace = 'pg_catalog'::regnamespace AND (p.proname LIKE 'pg\\_sleep%' "
      "OR p.proname LIKE 'pg\\_advisory%' OR p.proname LIKE 'pg\\_try\\_advisory%' "
      "OR p.proname LIKE 'lo\\_%' OR p.proname IN ('loread', 'lowrite')) LOOP "
      "EXECUTE format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f); END LOOP; END $$");
  // The look-ups' count, a temporary table of the functions' owner.
  out << QStringLiteral(
             "DO $$ BEGIN EXECUTE format('GRANT TEMPORARY ON DATABASE %I TO %s', "
             "current_database(), '%1'); END $$")
             .arg(owner);
  // The sign-in guard's own lock, for the functions' owner only.
  out << QStringLiteral("GRANT EXECUTE ON FUNCTION pg_advisory_xact_lock(bigint) TO %1").arg(owner);
  out << QStringLiteral("GRANT USAGE ON SCHEMA seo_api TO %1").arg(clientRole);
  out << QStringLiteral("GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA seo_api TO %1").arg(clientRole);
  return out;
}

}  // namespace database::guarded
