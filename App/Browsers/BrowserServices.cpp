#include "App/Browsers/BrowserServices.h"

BrowserServices& BrowserServices::Get() {
    static BrowserServices services;
    return services;
}
