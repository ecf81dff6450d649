/*
 * Enters the ad components in the engine's type registry, each under a string that matches its
 * class name.
 */
#include "ads/ads_types.h"

#include "ads/ADCalling.h"
#include "ads/AdmobNative.h"
#include "ads/AdsManager.h"
#include "ads/Downloader.h"
#include "ads/FCM.h"
#include "ads/FireBaseConfig.h"
#include "ads/MyFireBaseRemoteConfig.h"
#include "ads/adInitialize.h"
#include "ads/watchVideoAdButtom.h"

void register_ads_types() {
    // Bound by reference, so the adds below reach the shared registry and not a local copy.
    auto& types = engine::type_registry();
    types.add<AdsManager>("AdsManager");
    types.add<adInitialize>("adInitialize");
    types.add<ADCalling>("ADCalling");
    types.add<watchVideoAdButtom>("watchVideoAdButtom");
    types.add<AdmobNative>("AdmobNative");
    types.add<FCM>("FCM");
    types.add<FireBaseConfig>("FireBaseConfig");
    types.add<MyFireBaseRemoteConfig>("MyFireBaseRemoteConfig");
    types.add<Downloader>("Downloader");
}
