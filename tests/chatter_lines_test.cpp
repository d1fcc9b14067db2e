// The shipped dialogue against the line table's keys: counts, syntax, slots and the quoted lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "chatter/chatter.h"

namespace {

using chatter::LineRow;

struct Key {
    std::string_view kind, topic;
    std::string_view culture;  // "any", "1" to "8", or "cp" for the catchphrase rows of any culture
    std::size_t count;
};

// Every key of the table and the number of templates it holds.
const std::vector<Key> kKeys{
    {"Local", "Idle", "any", 285},
    {"Local", "Idle", "1", 19},
    {"Local", "Idle", "2", 17},
    {"Local", "Idle", "3", 58},
    {"Local", "Idle", "4", 48},
    {"Local", "Idle", "5", 17},
    {"Local", "Idle", "6", 16},
    {"Local", "Idle", "7", 21},
    {"Local", "Idle", "8", 21},
    {"Local", "Idle", "cp", 10},
    {"Local", "SmallTalk", "any", 236},
    {"Local", "Greet", "any", 58},
    {"Local", "Greet", "1", 3},
    {"Local", "Greet", "2", 3},
    {"Local", "Greet", "3", 7},
    {"Local", "Greet", "4", 5},
    {"Local", "Bye", "any", 44},
    {"Local", "Bye", "3", 5},
    {"Local", "Bye", "4", 4},
    {"Local", "Thanks", "any", 49},
    {"Local", "Thanks", "3", 4},
    {"Local", "Thanks", "4", 3},
    {"Local", "Sorry", "any", 38},
    {"Local", "Hurt", "any", 103},
    {"Local", "Hurt", "1", 3},
    {"Local", "Hurt", "2", 3},
    {"Local", "Hurt", "3", 7},
    {"Local", "Hurt", "4", 4},
    {"Local", "Hurt", "7", 3},
    {"Local", "Hurt", "8", 3},
    {"Local", "Hurt", "cp", 2},
    {"Local", "Flee", "any", 72},
    {"Local", "Flee", "1", 3},
    {"Local", "Flee", "2", 3},
    {"Local", "Flee", "3", 6},
    {"Local", "Flee", "4", 4},
    {"Local", "Dodge", "any", 72},
    {"Local", "Dodge", "3", 5},
    {"Local", "Dodge", "4", 3},
    {"Local", "Dodge", "cp", 1},
    {"Local", "Filming", "any", 51},
    {"Local", "Filming", "cp", 1},
    {"Local", "Cheer", "any", 72},
    {"Local", "Selfie", "any", 42},
    {"Local", "Wreck", "any", 46},
    {"Local", "Siren", "any", 46},
    {"Local", "Wanted", "any", 46},
    {"Local", "Complain", "any", 56},
    {"Local", "TrickOrTreat", "any", 16},
    {"Local", "TrickOrTreat", "3", 2},
    {"Local", "TrickOrTreat", "4", 2},
    {"Local", "Treated", "any", 12},
    {"Local", "Tricked", "any", 12},
    {"Local", "Halloween", "any", 15},
    {"Local", "Halloween", "3", 2},
    {"Local", "Halloween", "4", 1},
    {"Local", "PostComment", "any", 28},
    {"Local", "PostComment", "3", 3},
    {"Local", "PostComment", "4", 3},
    {"Local", "Found", "any", 24},
    {"Local", "Found", "3", 2},
    {"Local", "Found", "4", 2},
    {"Local", "Text", "any", 19},
    {"Local", "Text", "3", 2},
    {"Local", "Text", "4", 2},
    {"Local", "TextDeed", "any", 14},
    {"Local", "CongaJoin", "any", 16},
    {"Local", "CongaJoin", "3", 1},
    {"Local", "CongaJoin", "4", 2},
    {"Local", "CongaDone", "any", 14},
    {"Local", "CongaDone", "3", 1},
    {"Local", "CongaDone", "4", 1},
    {"Local", "Natter", "any", 79},
    {"Local", "Natter", "3", 5},
    {"Local", "Natter", "4", 4},
    {"Local", "Reply", "any", 71},
    {"Local", "Reply", "1", 6},
    {"Local", "Reply", "2", 6},
    {"Local", "Reply", "3", 12},
    {"Local", "Reply", "4", 8},
    {"Local", "Reply", "5", 5},
    {"Local", "Reply", "6", 5},
    {"Local", "Reply", "7", 6},
    {"Local", "Reply", "8", 7},
    {"Local", "Rain", "any", 40},
    {"Local", "Rain", "1", 3},
    {"Local", "Rain", "2", 3},
    {"Local", "Rain", "3", 6},
    {"Local", "Rain", "4", 6},
    {"Local", "Rain", "5", 3},
    {"Local", "Rain", "6", 3},
    {"Local", "Rain", "7", 3},
    {"Local", "Rain", "8", 3},
    {"Local", "Night", "any", 28},
    {"Local", "Night", "1", 2},
    {"Local", "Night", "2", 2},
    {"Local", "Night", "3", 3},
    {"Local", "Night", "4", 3},
    {"Local", "Night", "5", 2},
    {"Local", "Night", "6", 2},
    {"Local", "Night", "7", 2},
    {"Local", "Night", "8", 2},
    {"Local", "Hat", "any", 24},
    {"Local", "Hat", "3", 2},
    {"Local", "Hat", "4", 2},
    {"Local", "Hat", "8", 2},
    {"Local", "HatBack", "any", 15},
    {"Local", "HatGone", "any", 16},
    {"Local", "HonkedAt", "any", 28},
    {"Local", "HonkedAt", "1", 2},
    {"Local", "HonkedAt", "2", 2},
    {"Local", "HonkedAt", "3", 2},
    {"Local", "HonkedAt", "4", 2},
    {"Local", "HonkedAt", "5", 2},
    {"Local", "HonkedAt", "8", 2},
    {"Local", "SawThat", "any", 22},
    {"Local", "Remember", "any", 16},
    {"Local", "Remember", "3", 1},
    {"Local", "Remember", "4", 1},
    {"Local", "YourRide", "any", 32},
    {"Local", "Rumour", "any", 20},
    {"Local", "RumourReply", "any", 20},
    {"Local", "YourLook", "any", 22},
    {"Local", "YourLook", "3", 1},
    {"Local", "YourLook", "4", 1},
    {"Local", "NewsFlash", "any", 16},
    {"Local", "NewsFlash", "3", 2},
    {"Local", "NewsFlash", "4", 2},
    {"Elder", "Idle", "any", 42},
    {"Elder", "Idle", "cp", 1},
    {"Elder", "SmallTalk", "any", 26},
    {"Elder", "Greet", "any", 10},
    {"Elder", "Hurt", "any", 16},
    {"Elder", "Flee", "any", 10},
    {"Elder", "Halloween", "any", 3},
    {"Elder", "PostComment", "any", 6},
    {"Elder", "Text", "any", 13},
    {"Elder", "TextDeed", "any", 4},
    {"Elder", "CongaJoin", "any", 5},
    {"Elder", "CongaDone", "any", 1},
    {"Elder", "Natter", "any", 7},
    {"Elder", "Rain", "any", 6},
    {"Elder", "Night", "any", 6},
    {"Elder", "Hat", "any", 6},
    {"Elder", "HonkedAt", "any", 6},
    {"Elder", "SawThat", "any", 2},
    {"Elder", "Remember", "any", 2},
    {"Elder", "YourRide", "any", 2},
    {"Elder", "Rumour", "any", 2},
    {"Elder", "YourLook", "any", 2},
    {"Teen", "Idle", "any", 42},
    {"Teen", "Idle", "cp", 1},
    {"Teen", "SmallTalk", "any", 26},
    {"Teen", "Greet", "any", 10},
    {"Teen", "Hurt", "any", 16},
    {"Teen", "Flee", "any", 10},
    {"Teen", "TrickOrTreat", "any", 4},
    {"Teen", "PostComment", "any", 6},
    {"Teen", "Text", "any", 10},
    {"Teen", "TextDeed", "any", 4},
    {"Teen", "CongaJoin", "any", 5},
    {"Teen", "CongaDone", "any", 1},
    {"Teen", "Rain", "any", 6},
    {"Teen", "Night", "any", 6},
    {"Teen", "Hat", "any", 6},
    {"Teen", "HonkedAt", "any", 6},
    {"Teen", "SawThat", "any", 2},
    {"Teen", "Remember", "any", 2},
    {"Teen", "YourRide", "any", 2},
    {"Teen", "Rumour", "any", 1},
    {"Teen", "YourLook", "any", 2},
    {"Tourist", "Idle", "any", 42},
    {"Tourist", "Idle", "cp", 1},
    {"Tourist", "SmallTalk", "any", 26},
    {"Tourist", "Greet", "any", 10},
    {"Tourist", "Hurt", "any", 16},
    {"Tourist", "Flee", "any", 10},
    {"Tourist", "PostComment", "any", 4},
    {"Tourist", "CongaJoin", "any", 4},
    {"Tourist", "Natter", "any", 6},
    {"Tourist", "Rain", "any", 6},
    {"Tourist", "Hat", "any", 6},
    {"Tourist", "SawThat", "any", 2},
    {"Tourist", "Remember", "any", 2},
    {"Tourist", "YourRide", "any", 2},
    {"Tourist", "YourLook", "any", 2},
    {"Gossip", "Idle", "any", 42},
    {"Gossip", "Idle", "cp", 1},
    {"Gossip", "SmallTalk", "any", 26},
    {"Gossip", "Greet", "any", 10},
    {"Gossip", "Hurt", "any", 16},
    {"Gossip", "Flee", "any", 10},
    {"Gossip", "Halloween", "any", 2},
    {"Gossip", "PostComment", "any", 5},
    {"Gossip", "Text", "any", 9},
    {"Gossip", "TextDeed", "any", 4},
    {"Gossip", "CongaJoin", "any", 3},
    {"Gossip", "Natter", "any", 7},
    {"Gossip", "SawThat", "any", 2},
    {"Gossip", "Remember", "any", 2},
    {"Gossip", "Rumour", "any", 2},
    {"Gossip", "YourLook", "any", 1},
    {"Conspiracist", "Idle", "any", 42},
    {"Conspiracist", "Idle", "cp", 1},
    {"Conspiracist", "SmallTalk", "any", 26},
    {"Conspiracist", "Greet", "any", 10},
    {"Conspiracist", "Hurt", "any", 16},
    {"Conspiracist", "Flee", "any", 10},
    {"Conspiracist", "Halloween", "any", 3},
    {"Conspiracist", "PostComment", "any", 5},
    {"Conspiracist", "Text", "any", 8},
    {"Conspiracist", "TextDeed", "any", 4},
    {"Conspiracist", "CongaJoin", "any", 3},
    {"Conspiracist", "Natter", "any", 7},
    {"Conspiracist", "Rain", "any", 6},
    {"Conspiracist", "Night", "any", 6},
    {"Conspiracist", "SawThat", "any", 2},
    {"Conspiracist", "Remember", "any", 2},
    {"Conspiracist", "YourRide", "any", 2},
    {"Conspiracist", "Rumour", "any", 2},
    {"Conspiracist", "YourLook", "any", 1},
    {"Fitness", "Idle", "any", 42},
    {"Fitness", "Idle", "cp", 1},
    {"Fitness", "SmallTalk", "any", 26},
    {"Fitness", "Greet", "any", 10},
    {"Fitness", "Hurt", "any", 16},
    {"Fitness", "Flee", "any", 10},
    {"Fitness", "CongaJoin", "any", 3},
    {"Fitness", "Natter", "any", 6},
    {"Fitness", "Rain", "any", 6},
    {"Fitness", "SawThat", "any", 2},
    {"Fitness", "Remember", "any", 1},
    {"Fitness", "YourRide", "any", 2},
    {"Fitness", "YourLook", "any", 1},
    {"Philosopher", "Idle", "any", 42},
    {"Philosopher", "Idle", "cp", 1},
    {"Philosopher", "SmallTalk", "any", 26},
    {"Philosopher", "Greet", "any", 10},
    {"Philosopher", "Hurt", "any", 16},
    {"Philosopher", "Flee", "any", 10},
    {"Philosopher", "PostComment", "any", 4},
    {"Philosopher", "CongaJoin", "any", 3},
    {"Philosopher", "Rain", "any", 6},
    {"Philosopher", "Night", "any", 6},
    {"Philosopher", "SawThat", "any", 2},
    {"Philosopher", "Remember", "any", 2},
    {"Philosopher", "YourRide", "any", 2},
    {"Philosopher", "Rumour", "any", 1},
    {"Philosopher", "YourLook", "any", 1},
    {"Foodie", "Idle", "any", 42},
    {"Foodie", "Idle", "cp", 1},
    {"Foodie", "SmallTalk", "any", 26},
    {"Foodie", "Greet", "any", 10},
    {"Foodie", "Hurt", "any", 16},
    {"Foodie", "Flee", "any", 10},
    {"Foodie", "Halloween", "any", 2},
    {"Foodie", "PostComment", "any", 4},
    {"Foodie", "CongaJoin", "any", 3},
    {"Foodie", "Natter", "any", 6},
    {"Foodie", "Rain", "any", 6},
    {"Foodie", "SawThat", "any", 2},
    {"Foodie", "Remember", "any", 1},
    {"Foodie", "YourRide", "any", 2},
    {"Foodie", "YourLook", "any", 1},
    {"Grump", "Idle", "any", 42},
    {"Grump", "Idle", "cp", 1},
    {"Grump", "SmallTalk", "any", 26},
    {"Grump", "Greet", "any", 10},
    {"Grump", "Hurt", "any", 16},
    {"Grump", "Flee", "any", 10},
    {"Grump", "Halloween", "any", 3},
    {"Grump", "PostComment", "any", 5},
    {"Grump", "Text", "any", 8},
    {"Grump", "TextDeed", "any", 3},
    {"Grump", "CongaJoin", "any", 3},
    {"Grump", "CongaDone", "any", 1},
    {"Grump", "Natter", "any", 6},
    {"Grump", "Rain", "any", 6},
    {"Grump", "Night", "any", 6},
    {"Grump", "Hat", "any", 6},
    {"Grump", "HonkedAt", "any", 6},
    {"Grump", "SawThat", "any", 2},
    {"Grump", "Remember", "any", 2},
    {"Grump", "YourRide", "any", 2},
    {"Grump", "Rumour", "any", 1},
    {"Grump", "YourLook", "any", 1},
    {"Romantic", "Idle", "any", 42},
    {"Romantic", "Idle", "cp", 1},
    {"Romantic", "SmallTalk", "any", 26},
    {"Romantic", "Greet", "any", 10},
    {"Romantic", "Hurt", "any", 16},
    {"Romantic", "Flee", "any", 10},
    {"Romantic", "PostComment", "any", 4},
    {"Romantic", "CongaJoin", "any", 3},
    {"Romantic", "Rain", "any", 6},
    {"Romantic", "Night", "any", 6},
    {"Romantic", "SawThat", "any", 2},
    {"Romantic", "Remember", "any", 2},
    {"Romantic", "YourRide", "any", 2},
    {"Romantic", "YourLook", "any", 1},
    {"Worker", "Idle", "any", 42},
    {"Worker", "Idle", "cp", 1},
    {"Worker", "SmallTalk", "any", 26},
    {"Worker", "Greet", "any", 10},
    {"Worker", "Hurt", "any", 16},
    {"Worker", "Flee", "any", 10},
    {"Worker", "CongaJoin", "any", 3},
    {"Worker", "Rain", "any", 6},
    {"Worker", "Night", "any", 6},
    {"Worker", "SawThat", "any", 2},
    {"Worker", "Remember", "any", 2},
    {"Worker", "YourRide", "any", 2},
    {"Worker", "YourLook", "any", 1},
    {"Driver", "Sorry", "any", 41},
    {"Driver", "Hurt", "any", 26},
    {"Driver", "Honk", "any", 63},
    {"Driver", "Honk", "1", 3},
    {"Driver", "Honk", "2", 3},
    {"Driver", "Honk", "3", 6},
    {"Driver", "Honk", "4", 3},
    {"Driver", "Honk", "8", 3},
    {"Driver", "Honk", "cp", 2},
    {"Driver", "HonkBack", "any", 41},
    {"Driver", "HonkBack", "cp", 1},
    {"Driver", "PullOver", "any", 41},
    {"Driver", "GoingRound", "any", 40},
    {"Driver", "Insurance", "any", 31},
    {"Driver", "Jacked", "any", 46},
    {"Driver", "Jacked", "cp", 1},
    {"Driver", "Abandon", "any", 31},
    {"Driver", "Yield", "any", 46},
    {"Driver", "Yield", "cp", 1},
    {"Driver", "Phone", "any", 31},
    {"Driver", "SorryWalker", "any", 26},
    {"Driver", "Commandeered", "any", 31},
    {"RoadRage", "RageStart", "any", 41},
    {"RoadRage", "RageStart", "cp", 1},
    {"RoadRage", "RageRandom", "any", 41},
    {"RoadRage", "RageChase", "any", 61},
    {"RoadRage", "RageChase", "cp", 2},
    {"RoadRage", "RageRam", "any", 31},
    {"RoadRage", "RageDone", "any", 26},
    {"RoadRage", "RageTired", "any", 25},
    {"RoadRage", "RageOut", "any", 31},
    {"HitRun", "Flee", "any", 40},
    {"HitRun", "Fleeing", "any", 41},
    {"HitRun", "Caught", "any", 31},
    {"HitRun", "Surrender", "any", 21},
    {"Passenger", "Hail", "any", 26},
    {"Passenger", "Aboard", "any", 51},
    {"Passenger", "Bumpy", "any", 41},
    {"Passenger", "Arrived", "any", 31},
    {"Passenger", "RideAboard", "any", 16},
    {"Hitchhiker", "Bye", "any", 16},
    {"Hitchhiker", "Thanks", "any", 20},
    {"Hitchhiker", "Hail", "any", 31},
    {"Hitchhiker", "Hail", "cp", 1},
    {"Hitchhiker", "Aboard", "any", 31},
    {"Cop", "Idle", "any", 51},
    {"Cop", "Greet", "any", 23},
    {"Cop", "Hurt", "any", 28},
    {"Cop", "Freeze", "any", 52},
    {"Cop", "Freeze", "1", 3},
    {"Cop", "Freeze", "2", 3},
    {"Cop", "Freeze", "3", 5},
    {"Cop", "Freeze", "4", 2},
    {"Cop", "Freeze", "7", 3},
    {"Cop", "Freeze", "8", 3},
    {"Cop", "Freeze", "cp", 2},
    {"Cop", "Door", "any", 44},
    {"Cop", "Door", "cp", 1},
    {"Cop", "Tackle", "any", 34},
    {"Cop", "Missed", "any", 34},
    {"Cop", "Cuffs", "any", 34},
    {"Cop", "BackToCar", "any", 24},
    {"Cop", "Commandeer", "any", 34},
    {"Cop", "CarStolen", "any", 34},
    {"Cop", "ChaseStart", "any", 44},
    {"Cop", "Chase", "any", 92},
    {"Cop", "Chase", "cp", 3},
    {"Cop", "Bust", "any", 44},
    {"Cop", "Bust", "3", 3},
    {"Cop", "Bust", "cp", 2},
    {"Cop", "Lost", "any", 45},
    {"Cop", "Lost", "cp", 2},
    {"Cop", "Pursue", "any", 34},
    {"Cop", "Arrest", "any", 34},
    {"Cop", "Donut", "any", 12},
    {"Cop", "Quietly", "any", 10},
    {"Cop", "Quietly", "3", 2},
    {"Cop", "Quietly", "4", 2},
    {"Cop", "HeliDown", "any", 15},
    {"Cop", "HeliDown", "3", 2},
    {"Firefighter", "Idle", "any", 37},
    {"Firefighter", "Greet", "any", 17},
    {"Firefighter", "Hurt", "any", 17},
    {"Firefighter", "Hose", "any", 65},
    {"Firefighter", "Hose", "1", 2},
    {"Firefighter", "Hose", "2", 2},
    {"Firefighter", "Hose", "3", 3},
    {"Firefighter", "Hose", "8", 2},
    {"Firefighter", "Hose", "cp", 2},
    {"Firefighter", "FireOut", "any", 44},
    {"Firefighter", "FireOut", "cp", 1},
    {"Firefighter", "CantReach", "any", 28},
    {"Crook", "Idle", "any", 23},
    {"Crook", "Snatch", "any", 34},
    {"Crook", "Snatch", "cp", 1},
    {"Crook", "Running", "any", 43},
    {"Crook", "Running", "cp", 1},
    {"Crook", "GiveUp", "any", 34},
    {"Crook", "Fleeing", "any", 34},
    {"Crook", "Caught", "any", 23},
    {"Mugger", "GiveUp", "any", 17},
    {"Mugger", "Threat", "any", 34},
    {"Getaway", "Drive", "any", 34},
    {"Getaway", "Fleeing", "any", 33},
    {"Witness", "QuickChange", "any", 15},
    {"Witness", "QuickChange", "3", 2},
    {"Witness", "QuickChange", "4", 1},
    {"Witness", "SawHitRun", "any", 33},
    {"Witness", "CallCops", "any", 44},
    {"Victim", "Thanks", "any", 43},
    {"Victim", "Robbed", "any", 43},
    {"Brawler", "GiveUp", "any", 36},
    {"Brawler", "Pretext", "any", 56},
    {"Brawler", "PutEmUp", "any", 46},
    {"Brawler", "PutEmUp", "cp", 1},
    {"Brawler", "OutOfCar", "any", 35},
    {"Brawler", "Taunt", "any", 69},
    {"Brawler", "Taunt", "cp", 2},
    {"Brawler", "Ow", "any", 47},
    {"Brawler", "Down", "any", 37},
    {"Brawler", "Down", "cp", 1},
    {"Brawler", "GotUp", "any", 37},
    {"Brawler", "Won", "any", 36},
    {"Brawler", "Coward", "any", 35},
    {"Brawler", "Bored", "any", 26},
    {"Brawler", "CarPound", "any", 30},
    {"Busker", "Busk", "any", 49},
    {"Busker", "Tip", "any", 29},
    {"Busker", "Bandstand", "any", 16},
    {"Vendor", "Thanks", "any", 17},
    {"Vendor", "Sell", "any", 49},
    {"Partygoer", "Cheer", "any", 23},
    {"Partygoer", "Party", "any", 59},
    {"Glitched", "TPose", "any", 37},
    {"Glitched", "Restored", "any", 26},
    {"Racer", "Lost", "any", 14},
    {"Racer", "Lost", "3", 2},
    {"Racer", "Taunt", "any", 16},
    {"Racer", "Taunt", "1", 2},
    {"Racer", "Taunt", "2", 2},
    {"Racer", "Taunt", "3", 2},
    {"Racer", "Taunt", "4", 2},
    {"Racer", "Won", "any", 13},
    {"Racer", "Coward", "any", 12},
    {"Racer", "Coward", "cp", 1},
    {"Gary", "Greet", "any", 17},
    {"Gary", "Greet", "cp", 1},
    {"Gary", "Text", "any", 6},
    {"Gary", "TextDeed", "any", 3},
    {"Gary", "Chat", "any", 27},
    {"Pam", "Greet", "any", 17},
    {"Pam", "Greet", "cp", 1},
    {"Pam", "Text", "any", 6},
    {"Pam", "TextDeed", "any", 3},
    {"Pam", "Chat", "any", 27},
    {"DaveDoc", "Greet", "any", 17},
    {"DaveDoc", "Greet", "cp", 1},
    {"DaveDoc", "Text", "any", 6},
    {"DaveDoc", "TextDeed", "any", 3},
    {"DaveDoc", "Chat", "any", 27},
    {"Luigi", "Greet", "any", 16},
    {"Luigi", "Greet", "cp", 1},
    {"Luigi", "Text", "any", 6},
    {"Luigi", "TextDeed", "any", 3},
    {"Luigi", "Chat", "any", 27},
    {"MacDorvel", "Greet", "any", 17},
    {"MacDorvel", "Greet", "cp", 1},
    {"MacDorvel", "Text", "any", 6},
    {"MacDorvel", "TextDeed", "any", 3},
    {"MacDorvel", "Chat", "any", 27},
    {"Rita", "Greet", "any", 17},
    {"Rita", "Greet", "cp", 1},
    {"Rita", "Text", "any", 6},
    {"Rita", "TextDeed", "any", 3},
    {"Rita", "Chat", "any", 27},
    {"Pebble", "Greet", "any", 17},
    {"Pebble", "Greet", "cp", 1},
    {"Pebble", "Text", "any", 6},
    {"Pebble", "TextDeed", "any", 3},
    {"Pebble", "Chat", "any", 27},
    {"Gnomeworth", "Greet", "any", 17},
    {"Gnomeworth", "Greet", "cp", 1},
    {"Gnomeworth", "Text", "any", 6},
    {"Gnomeworth", "TextDeed", "any", 3},
    {"Gnomeworth", "Chat", "any", 27},
    {"Dibble", "Greet", "any", 17},
    {"Dibble", "Greet", "cp", 1},
    {"Dibble", "Text", "any", 6},
    {"Dibble", "TextDeed", "any", 3},
    {"Dibble", "Chat", "any", 27},
    {"Wub", "Greet", "any", 17},
    {"Wub", "Greet", "cp", 1},
    {"Wub", "Text", "any", 6},
    {"Wub", "TextDeed", "any", 3},
    {"Wub", "Chat", "any", 27},
};

struct Quoted {
    std::string_view kind, topic, culture;
    bool catchphrase;
    std::string_view text;
};

// Lines the game quotes, each in its row; catchphrases in table order.
const std::vector<Quoted> kQuoted{
    {"Cop", "Freeze", "any", true, "You have the right to remain dorvel!"},
    {"Cop", "Freeze", "any", true, "Stop! Or I'll say stop again!"},
    {"Cop", "Chase", "any", true, "You can't outrun paperwork!"},
    {"Cop", "Chase", "any", true, "Unit 7, where are you? Unit 7?"},
    {"Cop", "Bust", "any", true, "That'll be a fine. And a stern look."},
    {"Cop", "Bust", "any", true, "You have the right to remain dorvel. Use it."},
    {"Cop", "Lost", "any", true, "Where's Unit 7 when you need it?"},
    {"Cop", "Lost", "any", true, "Lost them. Don't tell the chief."},
    {"Cop", "Door", "any", true, "Licence, registration and dignity!"},
    {"Firefighter", "Hose", "any", true, "It's always the trees."},
    {"Firefighter", "Hose", "any", true, "Who keeps doing this?!"},
    {"Firefighter", "FireOut", "any", true, "Fire's out! You're welcome!"},
    {"Driver", "Honk", "any", true, "I'm late for work!"},
    {"Driver", "Honk", "any", true, "Some of us have a dentist appointment!"},
    {"Driver", "HonkBack", "any", true, "I have a horn too!"},
    {"Driver", "Yield", "any", true, "Is this about the cow?"},
    {"Driver", "Jacked", "any", true, "Please fill it up before returning it."},
    {"RoadRage", "RageStart", "any", true, "Nobody scratches the paint!"},
    {"RoadRage", "RageChase", "any", true, "I'm telling your mother!"},
    {"RoadRage", "RageChase", "any", true, "Who taught you to drive, a cow?!"},
    {"Hitchhiker", "Hail", "any", true, "I've been here since Tuesday."},
    {"Racer", "Coward", "any", true, "Chicken! Bok bok bok!"},
    {"Crook", "Snatch", "any", true, "Yoink!"},
    {"Crook", "Running", "any", true, "I do parkour!"},
    {"Brawler", "PutEmUp", "any", true, "I take boxing classes! One class!"},
    {"Brawler", "Taunt", "any", true, "Float like a butterfly, sting like a... me!"},
    {"Brawler", "Taunt", "any", true, "I know karate. The word, anyway."},
    {"Brawler", "Down", "any", true, "Goodnight, sweet town."},
    {"Local", "Hurt", "any", true, "I'm okay!"},
    {"Local", "Hurt", "any", true, "My insurance!"},
    {"Local", "Dodge", "any", true, "This is a pavement!"},
    {"Local", "Idle", "any", true, "Lovely weather for dorvel things."},
    {"Local", "Idle", "any", true, "Have you seen my cow?"},
    {"Local", "Filming", "any", true, "This is going on DorvelNet!"},
    {"Elder", "Idle", "any", true, "Back in my day this was all fields. Dorvel fields."},
    {"Teen", "Idle", "any", true, "This is so going on DorvelNet."},
    {"Tourist", "Idle", "any", true, "Is this a local tradition?"},
    {"Gossip", "Idle", "any", true, "You didn't hear it from me."},
    {"Conspiracist", "Idle", "any", true, "The gnomes are watching."},
    {"Fitness", "Idle", "any", true, "That counts as cardio!"},
    {"Philosopher", "Idle", "any", true, "But what IS dorvel?"},
    {"Foodie", "Idle", "any", true, "Seven out of ten. Needs salt."},
    {"Grump", "Idle", "any", true, "Every. Single. Day."},
    {"Romantic", "Idle", "any", true, "I think I'm in love. With that lamp post."},
    {"Worker", "Idle", "any", true, "Tea break."},
    {"Gary", "Greet", "any", true, "Can't stop. Jogging."},
    {"Pam", "Greet", "any", true, "Vote Pam. Pam is dorvel."},
    {"DaveDoc", "Greet", "any", true, "Say aaah. No? Rude."},
    {"Luigi", "Greet", "any", true, "Too much salt! No such thing!"},
    {"MacDorvel", "Greet", "any", true, "The cows are watching you."},
    {"Rita", "Greet", "any", true, "You drive like my nan. My nan is fast."},
    {"Pebble", "Greet", "any", true, "Fascinating. No, not you."},
    {"Gnomeworth", "Greet", "any", true, "Have you seen my gnomes? They wander."},
    {"Dibble", "Greet", "any", true, "Move along. Nothing to see. Except me."},
    {"Wub", "Greet", "any", true, "Wub. Wub wub."},
    {"Local", "Idle", "3", true, "Doe normaal, man!"},
    {"Local", "Idle", "4", true, "Poko poko."},
    {"Local", "Idle", "8", true, "Ordnung muss sein."},
    {"Local", "Idle", "7", true, "Lagom."},
    {"Local", "Idle", "5", true, "Hey, I'm walkin' here!"},
    {"Local", "Idle", "6", true, "Howdy, partner."},
    {"Local", "Idle", "2", true, "Mamma mia."},
    {"Local", "Idle", "1", true, "Sumimasen!"},
    {"Local", "Greet", "any", false, "@hi!"},
    {"Local", "Greet", "any", false, "@hi, @mate!"},
    {"Local", "Greet", "any", false,
     "+@hi! Oh, it's you. {I'll move my car.|I'll put the cows away.|I'll get "
     "my helmet.}"},
    {"Local", "Greet", "3", false, "@hi! Alles goed? All good?"},
    {"Local", "Greet", "3", false, "@hi! Lekker weertje, hè?"},
    {"Local", "Greet", "3", false, "Hé, @mate! Alles kits?"},
    {"Local", "Hurt", "any", false, "I'm okay! My {shopping|hat|@food} isn't."},
    {"Local", "Dodge", "any", false, "+I have a family! A cat, but still!"},
    {"Local", "Dodge", "any", false,
     "{Watch it|Mind out|Oi}! {People walk here|I walk here|This bit's for "
     "feet}!"},
    {"Local", "SawThat", "any", false, "Did you just @do?!"},
    {"Local", "SawThat", "any", false, "+You just @deed! In broad daylight! On a @day!"},
    {"Local", "NewsFlash", "any", false,
     "A stranger in a hard hat @deed. More after the weather. The weather is "
     "also them."},
    {"Gary", "Chat", "any", false, "Can't stop. Jogging."},
    {"Cop", "Freeze", "any", false, "Freeze!"},
    {"Local", "Remember", "any", false, "Oi! You're the one who @deed!"},
};

// Sentences the table itself says more than once, and how often.
const std::map<std::string_view, std::size_t> kOwnRepeats{{"You have the right to remain dorvel!", 2},
                                                          {"Can't stop. Jogging.", 2}};

std::string key_culture(const LineRow& row) {
    if (row.catchphrase) return "cp";
    return row.culture == chatter::kAnyCulture ? "any" : std::to_string(row.culture);
}

using KeyId = std::tuple<std::string, std::string, std::string>;

KeyId key_of(const LineRow& row) {
    return {std::string(chatter::kind_name(row.kind)), std::string(chatter::topic_name(row.topic)), key_culture(row)};
}

std::vector<LineRow> shipped() {
    auto rows = chatter::shipped_rows();
    if (const std::string* error = std::get_if<std::string>(&rows)) {
        ADD_FAILURE() << *error;
        return {};
    }
    return std::get<std::vector<LineRow>>(std::move(rows));
}

std::string_view unmarked(std::string_view line) { return line.starts_with('+') ? line.substr(1) : line; }

// A template's words for the near-duplicate check: case, punctuation and the weight mark
// left out; a slot or an alternative stays part of its word.
std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : unmarked(line)) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || u >= 0x80 || c == '@' || c == '_' || c == '\'' || c == '{' || c == '}' || c == '|') {
            word += static_cast<char>(std::tolower(u));
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Word edits (a word swapped, added or dropped) that turn `a` into `b`; past `limit` the
// count stops at limit + 1.
std::size_t word_edits(const std::vector<std::string>& a, const std::vector<std::string>& b, std::size_t limit) {
    std::vector<std::size_t> row(b.size() + 1), next(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        next[0] = i;
        std::size_t best = next[0];
        for (std::size_t j = 1; j <= b.size(); ++j) {
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            best = std::min(best, next[j]);
        }
        if (best > limit) return limit + 1;
        std::swap(row, next);
    }
    return std::min(row[b.size()], limit + 1);
}

// The edits a pair may differ by and still be one line told twice: one in a line of four
// or five words, two from six, three from nine. Lines under four words are too short to tell.
std::size_t near_allowance(std::size_t shorter) { return shorter < 4 ? 0 : shorter / 3; }

// Two different templates a few word edits apart for their length.
bool near_duplicates(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    const std::size_t shorter = std::min(a.size(), b.size()), longer = std::max(a.size(), b.size());
    const std::size_t allowed = near_allowance(shorter);
    if (allowed == 0 || a == b || longer - shorter > allowed) return false;
    return word_edits(a, b, allowed) <= allowed;
}

// What is wrong with a template's syntax, or nothing.
std::optional<std::string> syntax_fault(std::string_view t, std::set<std::string>& slots) {
    int depth = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '{') ++depth;
        if (c == '}' && --depth < 0) return "a '}' without its '{'";
        if (c == '|' && depth == 0) return "a '|' outside braces";
        if (c != '@') continue;
        std::size_t n = i + 1;
        while (n < t.size() && ((t[n] >= 'a' && t[n] <= 'z') || t[n] == '_')) ++n;
        const std::string name(t.substr(i + 1, n - i - 1));
        if (name.empty()) return "a lone '@'";
        slots.insert(name);
        const bool special = name == "do" || name == "deed" || name == "hi" || name == "ride" || name == "look";
        if (!special && chatter::words(name, chatter::kAnyCulture).empty()) return "an unknown slot @" + name;
    }
    if (depth != 0) return "a '{' left open";
    if (t.empty()) return "an empty template";
    return std::nullopt;
}

}  // namespace

TEST(ChatterLines, EveryKeyHoldsItsTemplates) {
    std::map<KeyId, std::size_t> counts;
    for (const LineRow& row : shipped()) counts[key_of(row)] += row.lines.size();
    std::set<KeyId> known;
    for (const Key& k : kKeys) {
        const KeyId id{std::string(k.kind), std::string(k.topic), std::string(k.culture)};
        known.insert(id);
        const std::size_t n = counts.contains(id) ? counts.at(id) : 0;
        EXPECT_EQ(n, k.count) << k.kind << "/" << k.topic << " " << k.culture;
    }
    std::size_t total = 0;
    std::size_t any_culture = 0;
    for (const LineRow& row : shipped()) {
        total += row.lines.size();
        if (row.culture == chatter::kAnyCulture) any_culture += row.lines.size();
    }
    EXPECT_EQ(total, 8057u);
    EXPECT_EQ(any_culture, 7519u);
    for (const auto& [id, n] : counts)
        EXPECT_TRUE(known.contains(id)) << std::get<0>(id) << "/" << std::get<1>(id) << " " << std::get<2>(id)
                                        << " is no key of the table";
}

TEST(ChatterLines, TemplatesAreWellFormedAndSlotsSitUnderTheirTopics) {
    using chatter::Topic;
    const auto is = [](const LineRow& r, std::initializer_list<Topic> topics) {
        return std::any_of(topics.begin(), topics.end(), [&](Topic t) { return r.topic == chatter::code(t); });
    };
    for (const LineRow& row : shipped()) {
        const std::string where =
            std::string(chatter::kind_name(row.kind)) + "/" + std::string(chatter::topic_name(row.topic));
        for (std::string_view line : row.lines) {
            const std::string_view t = unmarked(line);
            std::set<std::string> slots;
            if (const std::optional<std::string> fault = syntax_fault(t, slots)) {
                ADD_FAILURE() << where << ": " << *fault << ": " << line;
            }
            if (row.catchphrase) {
                EXPECT_EQ(t.find_first_of("@{}|"), std::string_view::npos)
                    << where << ": a catchphrase is plain: " << line;
            }
            if (slots.contains("deed") || slots.contains("do")) {
                EXPECT_TRUE(is(row, {Topic::TextDeed, Topic::SawThat, Topic::Remember, Topic::Rumour,
                                     Topic::RumourReply, Topic::NewsFlash}))
                    << where << ": " << line;
            }
            if (slots.contains("ride")) {
                EXPECT_TRUE(is(row, {Topic::YourRide, Topic::RideAboard})) << where << ": " << line;
            }
            if (slots.contains("look")) {
                EXPECT_TRUE(is(row, {Topic::YourLook})) << where << ": " << line;
            }
            EXPECT_FALSE(t.starts_with(' ') || t.ends_with(' ')) << where << ": " << line;
        }
    }
}

TEST(ChatterLines, NoTemplateIsSaidTwiceButTheTablesOwn) {
    // Compared as the line hash compares: letters and digits, whatever their case.
    std::map<std::uint64_t, std::size_t> own;
    for (const auto& [text, times] : kOwnRepeats) own[chatter::line_hash(text)] = times;
    std::map<std::uint64_t, std::vector<std::string_view>> seen;
    for (const LineRow& row : shipped())
        for (std::string_view line : row.lines) seen[chatter::line_hash(unmarked(line))].push_back(line);
    for (const auto& [hash, lines] : seen) {
        const std::size_t times = own.contains(hash) ? own.at(hash) : 1;
        EXPECT_EQ(lines.size(), times) << lines.front() << " / " << lines.back();
    }
    for (const auto& [text, times] : kOwnRepeats) EXPECT_TRUE(seen.contains(chatter::line_hash(text))) << text;
}

TEST(ChatterLines, TheNearDuplicateCheckTellsSmallEditsFromNewLines) {
    struct Case {
        std::string_view a, b;
        bool near;
    };
    const std::vector<Case> cases{
        {"The cow is on the roof again.", "The goat is on the roof again.", true},   // swapped
        {"The cow is on the roof again.", "The cow is on the roof again today.", true},  // added
        {"+The cow is on the ROOF again!", "the cow is on the roof", true},           // dropped, marks ignored
        {"Nothing to see here.", "Nothing to see.", false},                          // the shorter has three words
        {"The cow is on the roof again.", "The goat is on the shed again.", true},   // two words in seven
        {"The cow is on top.", "The goat is on fire.", false},                       // two words in five
        {"The cow is on the roof again.", "The cow is on the roof again.", false},   // the same: the repeat check's
        {"I saw a @animal on the bus.", "I saw a @vehicle on the bus.", true},       // a slot is a word
        {"Out of {salt|pepper} again today!", "Out of salt again today!", true},
        {"That horn is @bad! Absolutely @bad!", "That noise is @bad! Absolutely @bad!", true},
        {"I'm not crying. It's the sea air.", "I'm not crying. It's the smoke.", true},
        {"Fine! Go! I didn't want to catch you anyway! I did!",
         "Fine! Go! I didn't want to fight anyway! I really did!", true},             // three words in eleven
        {"Thanks for the bag!", "That's for the lane!", false},
        {"Tackle! Textbook! Somebody film it!", "Run! And somebody film it!", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(near_duplicates(words_of(c.a), words_of(c.b)), c.near) << c.a << " / " << c.b;
    }
}

TEST(ChatterLines, NoTwoTemplatesOfAKindAndTopicAreNearDuplicates) {
    // A key's culture rows are compared with its other rows too; catchphrases stand apart.
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::vector<std::pair<std::vector<std::string>, std::string_view>>>
        by_topic;
    for (const LineRow& row : shipped())
        if (!row.catchphrase)
            for (std::string_view line : row.lines) by_topic[{row.kind, row.topic}].emplace_back(words_of(line), line);
    for (const auto& [key, lines] : by_topic)
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (std::size_t j = i + 1; j < lines.size(); ++j)
                EXPECT_FALSE(near_duplicates(lines[i].first, lines[j].first))
                    << lines[i].second << " / " << lines[j].second;
}

TEST(ChatterLines, NoTwoTemplatesOfDifferentKeysAreNearDuplicates) {
    // Every kind falls back, in the end, to the plain local, and the player hears the whole
    // island: one joke under two keys reads as a copy. Catchphrases stand apart, as above.
    struct Line {
        std::pair<std::uint8_t, std::uint8_t> key;
        std::vector<std::string> words;
        std::uint64_t mask = 0;  // a bit for each word: a bit of one line missing from the other is a word to edit
        std::string_view text;
    };
    std::vector<Line> lines;
    for (const LineRow& row : shipped())
        if (!row.catchphrase)
            for (std::string_view text : row.lines) {
                Line l{{row.kind, row.topic}, words_of(text), 0, text};
                for (const std::string& w : l.words) l.mask |= std::uint64_t{1} << (std::hash<std::string>{}(w) % 64);
                lines.push_back(std::move(l));
            }
    const auto where = [](const Line& l) {
        return std::string(chatter::kind_name(l.key.first)) + "/" + std::string(chatter::topic_name(l.key.second));
    };
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const Line& a = lines[i];
            const Line& b = lines[j];
            const auto [shorter, longer] = std::minmax({a.words.size(), b.words.size()});
            const std::size_t allowed = near_allowance(shorter);
            // Cheap bounds first: eight thousand lines make thirty million pairs.
            if (a.key == b.key || allowed == 0 || longer - shorter > allowed) continue;
            if (std::size_t(std::popcount(a.mask & ~b.mask)) > allowed ||
                std::size_t(std::popcount(b.mask & ~a.mask)) > allowed)
                continue;
            EXPECT_FALSE(near_duplicates(a.words, b.words)) << where(a) << ": " << a.text << " / " << where(b) << ": "
                                                            << b.text;
        }
}

TEST(ChatterLines, TheQuotedLinesStandInTheirRows) {
    const std::vector<LineRow> rows = shipped();
    std::map<KeyId, std::vector<std::string_view>> by_key;
    for (const LineRow& row : rows)
        for (std::string_view line : row.lines) by_key[key_of(row)].push_back(line);
    // Catchphrase keys lump the cultures; the quoted culture must still match the row.
    std::vector<std::pair<std::string, std::string_view>> catchphrases;
    for (const LineRow& row : rows)
        if (row.catchphrase)
            for (std::string_view line : row.lines) {
                const std::string where = std::string(chatter::kind_name(row.kind)) + "/" +
                                          std::string(chatter::topic_name(row.topic)) + " " +
                                          (row.culture == chatter::kAnyCulture ? "any" : std::to_string(row.culture));
                catchphrases.emplace_back(where, unmarked(line));
            }
    std::size_t next_catchphrase = 0;
    for (const Quoted& q : kQuoted) {
        if (q.catchphrase) {
            // In table order: each quoted catchphrase comes after the one before it.
            const std::string where = std::string(q.kind) + "/" + std::string(q.topic) + " " + std::string(q.culture);
            const auto it =
                std::find(catchphrases.begin() + std::ptrdiff_t(std::min(next_catchphrase, catchphrases.size())),
                          catchphrases.end(), std::pair<std::string, std::string_view>{where, q.text});
            EXPECT_NE(it, catchphrases.end()) << where << ": " << q.text;
            if (it != catchphrases.end()) next_catchphrase = std::size_t(it - catchphrases.begin()) + 1;
            continue;
        }
        const KeyId id{std::string(q.kind), std::string(q.topic), std::string(q.culture)};
        const std::vector<std::string_view>& lines = by_key[id];
        EXPECT_NE(std::find(lines.begin(), lines.end(), q.text), lines.end())
            << q.kind << "/" << q.topic << ": " << q.text;
    }
    // The catchphrase group holds 64 templates that make 63 catchphrases.
    EXPECT_EQ(catchphrases.size(), 64u);
    EXPECT_EQ(chatter::collect_overheard_lines(rows).size(), 63u);
    // Rows that open a key begin with its quoted line.
    const auto first = [&](std::string_view kind, std::string_view topic) {
        const std::vector<std::string_view>& lines = by_key[{std::string(kind), std::string(topic), "any"}];
        return lines.empty() ? std::string_view{} : lines.front();
    };
    EXPECT_EQ(first("Local", "Hurt"), "I'm okay! My {shopping|hat|@food} isn't.");
    EXPECT_EQ(first("Gary", "Chat"), "Can't stop. Jogging.");
}
