/*
 * Checks that a singleton is found by its type name, made on request by its type's factory, and
 * forgotten when deleted.
 */
#include <gtest/gtest.h>

#include "Kiv/Singleton.h"
#include "SmbusClient/SmbusDir.h"

namespace {

TEST(Singleton, FoundByTypeNameOrMadeByItsFactory) {
  // The table is shared by the process, so an entry left from elsewhere must go first.
  Kiv::singletonDel("SmbusClient::SmbusDir");
  EXPECT_EQ(Kiv::singletonFind("SmbusClient::SmbusDir"), nullptr);
  auto made = Kiv::singletonIs<SmbusClient::SmbusDir>();
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->dieOnDisconnect());
  made->clientBaseNameIs("agent");
  EXPECT_EQ(Kiv::singletonIs("SmbusClient::SmbusDir"), made);
  EXPECT_EQ(Kiv::singletonFind<SmbusClient::SmbusDir>()->clientBaseName(), "agent");
  Kiv::singletonDel("SmbusClient::SmbusDir");
  // Deleting does not reset the object: the next request makes a different one.
  EXPECT_NE(Kiv::singletonIs("SmbusClient::SmbusDir"), made);
}

TEST(Singleton, TypeWithoutFactoryHasNone) {
  EXPECT_EQ(Kiv::singletonIs("No::SuchType"), nullptr);
  EXPECT_EQ(Kiv::singletonFind("No::SuchType"), nullptr);
}

}  // namespace
