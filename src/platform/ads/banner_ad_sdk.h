#pragma once
#include <string>

namespace bc::ads {

enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

enum class BannerPosition { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight, Center };

// Events of the second ad SDK; all of them arrive on the main thread.
class BannerAdListener {
 public:
  virtual ~BannerAdListener() = default;
  virtual void OnAdsReady(const std::string& placementId) = 0;
  virtual void OnAdsError(const std::string& message) = 0;
  virtual void OnAdsStart(const std::string& placementId) = 0;
  virtual void OnAdsFinish(const std::string& placementId, ShowResult result) = 0;
};

// The second ad SDK: fixed placements for videos and a banner. Main thread only.
class BannerAdSdk {
 public:
  virtual ~BannerAdSdk() = default;
  // The listener must stay alive until it is removed.
  virtual void AddListener(BannerAdListener* listener) = 0;
  virtual void RemoveListener(BannerAdListener* listener) = 0;
  virtual void Initialize(const std::string& gameId, bool testMode) = 0;
  virtual void SetBannerPosition(BannerPosition position) = 0;
  virtual bool IsReady(const std::string& placementId) = 0;
  virtual void Show(const std::string& placementId) = 0;
  virtual void ShowBanner(const std::string& placementId) = 0;
  // Hides the banner and keeps it for the next ShowBanner.
  virtual void HideBanner() = 0;
};

}  // namespace bc::ads
