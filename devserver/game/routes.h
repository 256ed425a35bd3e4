#pragma once
// What the dev server's demo game answers, by route (route-addressed side)
// and by command identifier (id-framed side). One table, so both transports
// serve the same game.
#include <google/protobuf/descriptor.h>

#include <cstdint>
#include <span>
#include <string_view>

namespace bc::devserver {

enum class Action {
  Login,        // ClientVertifyReq -> ClientVertifySucceedRet, then UserMainDataNotify and TurnStateNotify
  HeartBeat,    // HeartBeat -> HeartBeat (a message-level keep-alive; the packet-level one needs no route)
  ThrowDice,    // ThrowDiceReq -> ThrowDiceResp; only the player whose turn it is
  IntoNode,     // IntoNodeReq -> IntoNodeResp for the node the last throw reached; then the turn passes
  BuyHouse,     // BuyHouseReq -> BuyHouseResp for a node offered for sale since the player's last throw
  StockPrice,   // StockPriceReq -> StockPriceResp (every stock when DBIDs is empty)
  BuyStock,     // BuyStockReq -> DealStockResp
  SellStock,    // SellStockReq -> DealStockResp
  PlayerStock,  // PlayerStockReq -> PlayerStockResp
  RankBoard,    // RankBoardReq -> RankBoardResp, the ten richest players
  MineRank,     // MineRankReq -> MineRankResp
  Bet,          // BetReq -> BetResp: a die, 4 to 6 is big; Money is the coins won, negative when lost
  AdReward,     // AdRewardReq -> AdRewardResp: coins and one invincibility, a few times per player
  SetName,      // SetNameReq -> SetNameResp
  PlayerRent,   // PlayerRentReq -> PlayerRentResp: the rent this player has received so far
};

struct RouteDef {
  Action action;
  std::string_view route;
  std::string_view request;  // message name in package ptm
};

inline constexpr RouteDef kRoutes[] = {
    {Action::Login, "board.login", "ClientVertifyReq"},
    {Action::HeartBeat, "board.heartBeat", "HeartBeat"},
    {Action::ThrowDice, "board.throwDice", "ThrowDiceReq"},
    {Action::IntoNode, "board.intoNode", "IntoNodeReq"},
    {Action::BuyHouse, "board.buyHouse", "BuyHouseReq"},
    {Action::StockPrice, "board.stockPrice", "StockPriceReq"},
    {Action::BuyStock, "board.buyStock", "BuyStockReq"},
    {Action::SellStock, "board.sellStock", "SellStockReq"},
    {Action::PlayerStock, "board.playerStock", "PlayerStockReq"},
    {Action::RankBoard, "board.rankBoard", "RankBoardReq"},
    {Action::MineRank, "board.mineRank", "MineRankReq"},
    {Action::Bet, "board.bet", "BetReq"},
    {Action::AdReward, "board.adReward", "AdRewardReq"},
    {Action::SetName, "board.setName", "SetNameReq"},
    {Action::PlayerRent, "board.playerRent", "PlayerRentReq"},
};

// Pushes on the route-addressed side travel on these routes; on the id-framed
// side under their message's command identifier.
struct PushRoute {
  std::string_view message;
  std::string_view route;
};

inline constexpr PushRoute kPushRoutes[] = {
    {"UserMainDataNotify", "board.onUserMainData"},
    {"TurnStateNotify", "board.onTurnState"},
    {"MoneyFromOtherNotify", "board.onMoneyFromOther"},
    {"UserDuplicateLoginNotify", "board.onDuplicateLogin"},
};

const RouteDef* FindRoute(std::string_view route);
const RouteDef* FindRouteByRequest(const google::protobuf::Descriptor* request);
const google::protobuf::Descriptor* RequestType(const RouteDef& def);
// The push route of a message type; "board.on" + name for one not listed.
std::string PushRouteFor(const google::protobuf::Descriptor* message);
// The ECmd identifier of a message type, 0 when it has none.
int32_t CommandOf(const google::protobuf::Descriptor* message);

}  // namespace bc::devserver
