#pragma once

/// Registers the ad components (adInitialize, AdsManager, ADCalling, watchVideoAdButtom,
/// AdmobNative, FCM). Safe to call more than once.
void register_ads_types();
