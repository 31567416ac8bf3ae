#!/usr/bin/python3
"""One sync run of the stand-in back office (schema.sql) with the order server.

    sync.py --db postgresql://USER@HOST:5432/DATABASE --api http://127.0.0.1:9090 --key-file FILE

1. pushes what changed since the last run (cargo companies, accounts, their
   users and computers, stock, account movements) through POST
   /api/v1/batch/{kind}, each kind all or nothing;
2. pulls the new and changed orders from GET /api/v1/orders into
   arkaofis.siparis / siparis_satir, page by page, each page in one
   transaction with the feed number it reached;
3. posts every shipment not yet reported (arkaofis.sevkiyat) as the order's
   status: shipped, cargo company, tracking number, the seller's note, every
   line delivered.

Only the Python standard library and psql (postgresql-client) are used. The
database password comes from ~/.pgpass or PGPASSFILE, the integration key from
a file (never the command line, where other users could read it). Every
request that writes carries an Idempotency-Key made from what it sends, so a
run cut short may simply be run again. Exit codes: 0 done, 1 a step failed
(what was done before it stays; the next run goes on from there).
"""

import argparse
import hashlib
import json
import secrets
import subprocess
import sys
import urllib.error
import urllib.request

# One push per kind, in the order the order server loads them. Each query
# gives the rows changed after :son as the API's field names, and their
# highest surum.
PUSHES = [
    ("cargo", """
        SELECT json_build_object('KOD', kod, 'ADI', adi, 'KARGOTURU', kargo_turu) AS r, surum
        FROM arkaofis.kargo"""),
    ("accounts", """
        SELECT json_build_object('CARIKOD', kod, 'CARIADI', adi, 'YETKILI', yetkili, 'IL', il, 'ILCE', ilce,
                                 'TEL1', telefon, 'AKTIF', CASE WHEN aktif THEN 1 ELSE 0 END) AS r, surum
        FROM arkaofis.cari"""),
    ("users", """
        SELECT json_build_object('ADI', adi, 'CARIKOD', cari_kod, 'MUSTERITIPI', 3, 'ADSOYAD', ad_soyad,
                                 'EMAIL', eposta, 'AKTIF', CASE WHEN aktif THEN 1 ELSE 0 END) AS r, surum
        FROM arkaofis.kullanici"""),
    ("machines", """
        SELECT json_build_object('ADI', adi, 'BILGISAYARID', bilgisayar_id) AS r, surum
        FROM arkaofis.kullanici WHERE bilgisayar_id <> ''"""),
    ("stock", """
        SELECT json_build_object('KOD', kod, 'ADI', adi, 'MARKA', marka, 'ANAGRUP', ana_grup, 'BARKOD', barkod,
                                 'OEMNO', oem_no, 'BIRIM', birim, 'KDV', kdv, 'LISTEFIYAT', liste_fiyat::text,
                                 'KALAN', miktar::text, 'AKTIF', CASE WHEN aktif THEN 1 ELSE 0 END) AS r, surum
        FROM arkaofis.stok"""),
    ("movements", """
        SELECT json_build_object('HAREKETKOD', kod, 'CARIKOD', cari_kod, 'TARIH', tarih::text, 'TURADI', tur,
                                 'EVRAK', evrak, 'BORC', borc::text, 'ALACAK', alacak::text,
                                 'VADETARIHI', vade::text, 'ACIKLAMA', aciklama) AS r, surum
        FROM arkaofis.hareket"""),
]
# The users' computers go with the users: one mark for both.
STATE_OF = {"machines": "users"}
BATCH_ROWS = 5000
ORDERS_PER_PAGE = 200


class SyncError(Exception):
    pass


class BackOffice:
    """The stand-in's database, through psql: statements on standard input,
    values only as psql variables (quoted by psql) or in a dollar-quoted
    literal whose tag the value cannot hold."""

    def __init__(self, address):
        self.address = address

    def run(self, sql, **values):
        command = ["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-d", self.address]
        for name, value in values.items():
            command += ["-v", "%s=%s" % (name, value)]
        done = subprocess.run(command, input=sql, capture_output=True, text=True)
        if done.returncode != 0:
            raise SyncError("psql: " + done.stderr.strip())
        return done.stdout.strip()

    def json(self, sql, **values):
        out = self.run(sql, **values)
        return json.loads(out) if out else None

    @staticmethod
    def literal(text):
        while True:
            tag = "$v" + secrets.token_hex(8) + "$"
            if tag not in text:
                return tag + text + tag


class Api:
    def __init__(self, base, key):
        self.base = base.rstrip("/")
        self.key = key

    def call(self, method, path, body=None, idempotency_key=None):
        data = None if body is None else json.dumps(body, ensure_ascii=False).encode("utf-8")
        request = urllib.request.Request(self.base + path, data=data, method=method)
        request.add_header("Authorization", "Bearer " + self.key)
        if data is not None:
            request.add_header("Content-Type", "application/json")
        if idempotency_key:
            request.add_header("Idempotency-Key", idempotency_key)
        try:
            with urllib.request.urlopen(request, timeout=120) as answer:
                return json.loads(answer.read().decode("utf-8"))
        except urllib.error.HTTPError as e:
            text = e.read().decode("utf-8", "replace")
            try:
                error = json.loads(text)
                detail = "%s: %s" % (error.get("code"), error.get("message"))
                for row in error.get("rows", []):
                    if row.get("outcome") == "refused":
                        detail += "\n  satır %s (%s) %s = %r: %s" % (row.get("row"), row.get("key"), row.get("column"),
                                                                  row.get("value"), row.get("reason"))
            except ValueError:
                detail = text[:300]
            raise SyncError("%s %s: HTTP %d %s" % (method, path, e.code, detail))
        except urllib.error.URLError as e:
            raise SyncError("%s %s: %s" % (method, path, e.reason))


def request_key(prefix, payload):
    return prefix + "-" + hashlib.sha256(json.dumps(payload, sort_keys=True).encode("utf-8")).hexdigest()[:32]


def marks(db):
    """How far the previous runs got: kind -> last surum pushed ("orders": the last feed number read)."""
    return {k: int(v) for k, v in db.json(
        "SELECT COALESCE(json_object_agg(tur, son), '{}'::json) FROM arkaofis.senkron").items()}


def push_changes(db, api, log, reached_before):
    reached = {}
    for kind, query in PUSHES:
        state = STATE_OF.get(kind, kind)
        shared = state in STATE_OF.values()
        last = reached_before.get(state, 0)
        while True:
            page = db.json("""
                SELECT json_build_object('rows', COALESCE(json_agg(r ORDER BY surum), '[]'::json),
                                         'top', COALESCE(MAX(surum), 0))
                FROM (SELECT * FROM (%s) q WHERE surum > :son ORDER BY surum LIMIT %d) p""" % (query, BATCH_ROWS),
                           son=last)
            if not page["rows"]:
                break
            body = {"rows": page["rows"], "allOrNothing": True}
            result = api.call("POST", "/api/v1/batch/" + kind, body, request_key("arkaofis-" + kind, body))
            counts = result.get("counts", {})
            log("%s: %d satır gönderildi (yeni %d, değişen %d, aynı %d)" % (
                kind, len(page["rows"]), counts.get("new", 0), counts.get("changed", 0), counts.get("unchanged", 0)))
            last = page["top"]
            if not shared:
                db.run("UPDATE arkaofis.senkron SET son = :son WHERE tur = :'tur'", son=last, tur=state)
            if len(page["rows"]) < BATCH_ROWS:
                break
        if shared:
            # The users' mark moves only once their computers are in as well.
            reached[state] = max(reached.get(state, 0), last)
            if kind != state:
                db.run("UPDATE arkaofis.senkron SET son = :son WHERE tur = :'tur'", son=reached[state], tur=state)


def pull_orders(db, api, log, after):
    taken = 0
    while True:
        page = api.call("GET", "/api/v1/orders?after=%d&limit=%d" % (after, ORDERS_PER_PAGE))
        text = json.dumps({"last": page["last"], "orders": page["orders"]}, ensure_ascii=False)
        # One transaction: the page's orders and the feed number they reach.
        taken += int(db.run("BEGIN;\nSELECT arkaofis.siparis_al(%s::jsonb);\nCOMMIT;" % BackOffice.literal(text))
                     .splitlines()[0])
        after = page["last"]
        if not page.get("more"):
            break
    log("siparişler: %d sipariş alındı (akış numarası %d)" % (taken, after))


def post_shipments(db, api, log):
    shipments = db.json("""
        SELECT COALESCE(json_agg(json_build_object(
                 'no', v.siparisno,
                 'at', extract(epoch FROM v.sevk_zamani)::text,
                 'body', json_build_object(
                   'state', 'shipped', 'cargoCompany', v.kargo_kod, 'trackingNo', v.takip_no,
                   'sellerNote', v.satici_notu,
                   'lines', (SELECT COALESCE(json_agg(json_build_object('line', l.sira, 'delivered', l.miktar::bigint,
                                                                        'open', 0) ORDER BY l.sira), '[]'::json)
                             FROM arkaofis.siparis_satir l WHERE l.siparisno = v.siparisno)))
               ORDER BY v.siparisno), '[]'::json)
        FROM arkaofis.sevkiyat v WHERE v.bildirildi IS NULL""")
    for s in shipments:
        path = "/api/v1/orders/%d/status" % s["no"]
        api.call("POST", path, s["body"], "arkaofis-sevk-%d-%s" % (s["no"], s["at"]))
        db.run("UPDATE arkaofis.sevkiyat SET bildirildi = now() WHERE siparisno = :no", no=s["no"])
        log("sevkiyat: sipariş %d sevk edildi olarak bildirildi (%s %s)" % (
            s["no"], s["body"]["cargoCompany"], s["body"]["trackingNo"]))


def main():
    parser = argparse.ArgumentParser(description="Stand-in back office: one sync run with the order server.")
    parser.add_argument("--db", required=True, help="the stand-in's PostgreSQL address")
    parser.add_argument("--api", required=True, help="the order server, e.g. http://127.0.0.1:9090")
    parser.add_argument("--key-file", required=True, help="a file whose first line is the integration key")
    args = parser.parse_args()
    with open(args.key_file, encoding="utf-8") as f:
        key = f.readline().strip()
    db = BackOffice(args.db)
    api = Api(args.api, key)

    def log(line):
        print(line, file=sys.stderr)

    try:
        reached = marks(db)
        push_changes(db, api, log, reached)
        pull_orders(db, api, log, reached.get("orders", 0))
        post_shipments(db, api, log)
    except SyncError as e:
        log("HATA: " + str(e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
