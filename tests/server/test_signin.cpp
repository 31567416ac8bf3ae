// Sign-in through BuyukGetir and the sessions it makes.
#include <sodium.h>

#include "orderserver/storage/settings.h"
#include "tests/server/catalogue_fixture.h"

namespace korvena::server::test {
namespace {

using SignInTest = CatalogueFixture;

// The dealer's record carries the fixture's customer and salesperson fields, and the session's
// userId, carino and musteriTipi equal the record's Sirano, CARINO and MusteriTipi.
TEST_F(SignInTest, DealerGetsRecordAndSession) {
  SignIn s = signIn(kDealerMachine, kDealer, kDealerPass);
  const auto& r = s.record;
  EXPECT_TRUE(r.Varmi());
  EXPECT_EQ(r.Version(), 1);
  EXPECT_EQ(r.ADI(), kDealer);
  EXPECT_EQ(r.AKTIF(), 1);
  EXPECT_EQ(r.MusteriTipi(), 3);
  EXPECT_EQ(r.CARINO(), 1);
  EXPECT_EQ(r.carikod(), "120.312.0001");
  EXPECT_EQ(r.CariAdi(), "DEMİR OTO YEDEK PARÇA LTD. ŞTİ.");
  EXPECT_EQ(r.SaticiAdi(), "Mehmet Yılmaz");
  EXPECT_FALSE(r.SaticiTelefon().empty());
  EXPECT_FALSE(r.Kullanicimail().empty());
  EXPECT_GT(r.Sirano(), 0);
  // SIFRE comes back empty even on success, so the stored password never travels in the record.
  EXPECT_TRUE(r.SIFRE().empty());
  ASSERT_TRUE(s.session);
  EXPECT_EQ(s.session->userId, r.Sirano());
  EXPECT_EQ(s.session->carino, 1);
  EXPECT_EQ(s.session->musteriTipi, 3);
  // MusteriTipi 3 gives a non-staff session; the staff test pairs MusteriTipi 1 with isStaff true.
  EXPECT_FALSE(s.session->isStaff());
}

TEST_F(SignInTest, StaffGetsStaffSession) {
  SignIn s = signIn(kStaffMachine, kStaff, kStaffPass);
  EXPECT_EQ(s.record.MusteriTipi(), 1);
  EXPECT_EQ(s.record.AKTIF(), 1);
  ASSERT_TRUE(s.session);
  EXPECT_TRUE(s.session->isStaff());
}

// Refusals answer only Varmi and Version: no user fields and no session.
TEST_F(SignInTest, RefusalsRevealNothing) {
  // Each case pairs a machine, user and password with the Varmi expected: false where the machine
  // is unknown or empty, true where the machine is registered but the user or password does not
  // match it.
  struct Case {
    const char* machine;
    const char* user;
    const char* password;
    bool registered;
  } cases[] = {
      {"BILINMEYEN-MAKINE", kDealer, kDealerPass, false},
      {"", kDealer, kDealerPass, false},
      {kDealerMachine, kDealer, "yanlis", true},
      {kDealerMachine, kDealer, "bayi-sifre-1", true},     // case matters
      {kDealerMachine, kStaff, kStaffPass, true},         // not the machine's user
      {kStaffMachine, kDealer, kDealerPass, true},
  };
  // SCOPED_TRACE labels any failure with the case's triple, since every case runs the same checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.machine) + "/" + c.user + "/" + c.password);
    SignIn s = signIn(c.machine, c.user, c.password);
    EXPECT_EQ(s.record.Varmi(), c.registered);
    // Version stays 1 while every user field is zero or empty, so a refusal tells only whether the
    // machine is known.
    EXPECT_EQ(s.record.Version(), 1);
    EXPECT_TRUE(s.record.ADI().empty());
    EXPECT_EQ(s.record.Sirano(), 0);
    EXPECT_EQ(s.record.CARINO(), 0);
    EXPECT_EQ(s.record.AKTIF(), 0);
    EXPECT_FALSE(s.session);
  }
}

// The fixture's PASIFBAYI user gets a password and a machine here; the record then names the user
// but with AKTIF 0, and no session is made.
TEST_F(SignInTest, InactiveUserGetsAktifZeroAndNoSession) {
  setUserPassword(db(), "PASIFBAYI", "Pasif-1");
  registerMachine(db(), "PASIFBAYI", "MAKINE-PASIF");
  SignIn s = signIn("MAKINE-PASIF", "PASIFBAYI", "Pasif-1");
  EXPECT_TRUE(s.record.Varmi());
  EXPECT_EQ(s.record.ADI(), "PASIFBAYI");
  EXPECT_EQ(s.record.AKTIF(), 0);
  EXPECT_FALSE(s.session);
}

// With kProgramVersion set to "2", an unknown machine with empty credentials and the dealer both
// see Version 2, so the version is read from the settings.
TEST_F(SignInTest, PublishedVersionReachesEveryCaller) {
  setSetting(db(), settings::kProgramVersion, "2");
  EXPECT_EQ(signIn("BILINMEYEN-MAKINE", "", "").record.Version(), 2);
  SignIn s = signIn(kDealerMachine, kDealer, kDealerPass);
  EXPECT_EQ(s.record.Version(), 2);
  EXPECT_TRUE(s.session);
}

// Five wrong passwords for one machine and user make the next attempt throw MethodError with
// status 429 and kTooManyAttempts even with the right password; 3600 lock seconds keep the lock in
// force throughout.
TEST_F(SignInTest, RepeatedWrongPasswordsLockTheMachine) {
  setSetting(db(), settings::kSignInLockSeconds, "3600");  // the test never waits for it
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(signIn(kDealerMachine, kDealer, "yanlis").session);
  try {
    signIn(kDealerMachine, kDealer, kDealerPass);
    FAIL() << "sign-in was not refused";
  } catch (const MethodError& e) {
    EXPECT_EQ(e.status, 429);
    EXPECT_STREQ(e.what(), kTooManyAttempts);
  }
  // Another machine and user are not affected.
  EXPECT_TRUE(signIn(kStaffMachine, kStaff, kStaffPass).session);
}

// Without a reset on success the two rounds would add up to eight failures, past the five that
// lock the machine, and the last sign-in would be refused.
TEST_F(SignInTest, SuccessResetsTheFailureCount) {
  setSetting(db(), settings::kSignInLockSeconds, "3600");
  for (int i = 0; i < 4; ++i) signIn(kDealerMachine, kDealer, "yanlis");
  EXPECT_TRUE(signIn(kDealerMachine, kDealer, kDealerPass).session);
  for (int i = 0; i < 4; ++i) signIn(kDealerMachine, kDealer, "yanlis");
  EXPECT_TRUE(signIn(kDealerMachine, kDealer, kDealerPass).session);
}

TEST_F(SignInTest, SessionsAreFoundByTokenOnly) {
  // BuyukGetir called with only the machine id yields no new session and a record whose ADI is
  // empty.
  CallResult r = call("BuyukGetir", {json(kDealerMachine)});  // no credentials: no session
  EXPECT_FALSE(r.newSession);
  EXPECT_TRUE(objectFromJson<baglantiu::TSonucBilgisi>(r.result).ADI().empty());
  SignIn s = signIn(kDealerMachine, kDealer, kDealerPass);
  ASSERT_TRUE(s.session);
  const std::string token = s.session->token;
  EXPECT_EQ(token.size(), 64u);
  // Lookups with any token other than the one handed out find nothing, even one that differs from
  // it only at its ends.
  EXPECT_FALSE(findSession(db(), ""));
  EXPECT_FALSE(findSession(db(), std::string(64, '0')));
  EXPECT_FALSE(findSession(db(), token.substr(1) + "x"));
  // The token itself is not stored.
  Statement st = db().prepare("SELECT TOKEN_HASH FROM oturum");
  int stored = 0;
  while (st.step()) {
    const Bytes hash = st.getBlob(0);
    EXPECT_NE(std::string(hash.begin(), hash.end()), token);
    // sodium_bin2hex needs two characters per byte plus a terminating NUL; pop_back drops the NUL
    // so only the hex digits are compared.
    std::string hex(hash.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), hash.data(), hash.size());
    hex.pop_back();
    EXPECT_NE(hex, token);
    ++stored;
  }
  // A nonzero count keeps the loop from passing on an empty table.
  EXPECT_GT(stored, 0);
  // A password change ends the user's sessions; deactivation hides them.
  setUserPassword(db(), kDealer, "Yeni-Sifre-2");
  EXPECT_FALSE(findSession(db(), token));
  Session again = *signIn(kDealerMachine, kDealer, "Yeni-Sifre-2").session;
  // BAYI1 must be the dealer's name; if no row matched, the session would stay visible and the
  // last check would fail.
  db().exec("UPDATE kullanici SET AKTIF = 0 WHERE ADI = 'BAYI1'");
  EXPECT_FALSE(findSession(db(), again.token));
}

// verifyPassword accepts only the exact password and refuses an empty hash.
TEST_F(SignInTest, PasswordsAreStoredAsArgon2idHashes) {
  Statement st = db().prepare("SELECT SIFRE_HASH FROM kullanici WHERE ADI = ?");
  st.bind(1, kDealer);
  ASSERT_TRUE(st.step());
  const std::string hash = st.getText(0);
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
  EXPECT_EQ(hash.find(kDealerPass), std::string::npos);
  EXPECT_TRUE(verifyPassword(hash, kDealerPass));
  EXPECT_FALSE(verifyPassword(hash, "Bayi-Sifre-2"));
  EXPECT_FALSE(verifyPassword("", ""));
}

// A hash stored at an older cost still signs in, and is redone at the current
// cost then; a wrong password changes nothing.
TEST_F(SignInTest, HashAtAnotherCostIsRedoneOnSignIn) {
  // storedHash rereads the dealer's SIFRE_HASH on every call, so each check sees what the
  // preceding sign-in left.
  const auto storedHash = [&] {
    Statement st = db().prepare("SELECT SIFRE_HASH FROM kullanici WHERE ADI = ?");
    st.bind(1, kDealer);
    st.step();
    return st.getText(0);
  };
  // The old hash is made at one above the minimum ops limit, then the cost goes back to the
  // minimum, so passwordHashIsStale treats the stored hash as made at another cost.
  setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN + 1, crypto_pwhash_MEMLIMIT_MIN);
  const std::string old = hashPassword(kDealerPass);
  setPasswordHashCost(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
  Statement set = db().prepare("UPDATE kullanici SET SIFRE_HASH = ? WHERE ADI = ?");
  set.bind(1, old).bind(2, kDealer);
  set.run();
  ASSERT_TRUE(passwordHashIsStale(old));

  // Only a correct password rewrites the stale hash; a later sign-in at the current cost leaves
  // the new hash unchanged.
  EXPECT_FALSE(signIn(kDealerMachine, kDealer, "Yanlis-Sifre").session);
  EXPECT_EQ(storedHash(), old);
  EXPECT_TRUE(signIn(kDealerMachine, kDealer, kDealerPass).session);
  const std::string now = storedHash();
  EXPECT_NE(now, old);
  EXPECT_FALSE(passwordHashIsStale(now));
  EXPECT_TRUE(verifyPassword(now, kDealerPass));
  EXPECT_TRUE(signIn(kDealerMachine, kDealer, kDealerPass).session);
  EXPECT_EQ(storedHash(), now);
}

TEST_F(SignInTest, NameTypedUnderTurkishRulesStillMatches) {
  // "bayi1" typed into the capital-letter box becomes "BAYİ1".
  EXPECT_TRUE(signIn(kDealerMachine, "BAYİ1", kDealerPass).session);
  EXPECT_TRUE(signIn(kDealerMachine, "bayi1", kDealerPass).session);
  // Case folding alone is forgiven; BAYI2 differs by a digit and is refused.
  EXPECT_FALSE(signIn(kDealerMachine, "BAYI2", kDealerPass).session);
}

// Unknown users and an empty password or machine id make both admin steps throw runtime_error.
TEST_F(SignInTest, AdminStepsRefuseUnknownUsers) {
  EXPECT_THROW(setUserPassword(db(), "YOK", "x"), std::runtime_error);
  EXPECT_THROW(setUserPassword(db(), kDealer, ""), std::runtime_error);
  EXPECT_THROW(registerMachine(db(), "YOK", "M"), std::runtime_error);
  EXPECT_THROW(registerMachine(db(), kDealer, ""), std::runtime_error);
  // A shared computer: registering it to a second user keeps the first one, and
  // each signs in only with their own credentials.
  EXPECT_FALSE(signIn(kDealerMachine, kStaff, kStaffPass).session);
  registerMachine(db(), kStaff, kDealerMachine);
  registerMachine(db(), kStaff, kDealerMachine);  // again: no change
  EXPECT_TRUE(signIn(kDealerMachine, kDealer, kDealerPass).session);
  EXPECT_TRUE(signIn(kDealerMachine, kStaff, kStaffPass).session);
  // On the shared machine each user still needs their own password: the staff user with the
  // dealer's is refused.
  EXPECT_FALSE(signIn(kDealerMachine, kStaff, kDealerPass).session);
}

}  // namespace
}  // namespace korvena::server::test
