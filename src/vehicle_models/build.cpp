// The dispatch by kind, apart from the assembly operations so that those link on their own.
#include "vehicle_models/model.h"

namespace vehicle_models {

using vehicles::VehicleKind;

VehicleModel build_vehicle_model(VehicleKind kind, meshgen::Detail detail) {
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
    const float l = spec.half_extents.z;
    VehicleModel model;
    model.detail = detail;
    model.body.detail = detail;
    model.glass.detail = detail;
    model.exhaust_at = {0.5f, -0.3f, l};
    model.engine_at = {0.0f, 0.1f, -0.7f * l};
    switch (kind) {
        case VehicleKind::BeigeSedan:
        case VehicleKind::Hatchback:
        case VehicleKind::NotATaxi:
        case VehicleKind::Supercar:
        case VehicleKind::PoliceCruiser:
        case VehicleKind::Limo: build_generic_car(model, kind, spec); break;
        case VehicleKind::PickupTruck:
        case VehicleKind::MonsterTruck: build_pickup(model, kind, spec); break;
        case VehicleKind::DeliveryVan:
        case VehicleKind::IceCreamVan: build_van(model, kind, spec); break;
        case VehicleKind::SchoolBus: build_school_bus(model); break;
        case VehicleKind::FireTruck: build_fire_truck(model); break;
        case VehicleKind::SnowBrick: build_snow_brick(model); break;
        case VehicleKind::Snowplough: build_snowplough(model); break;
        case VehicleKind::CarCaravan: build_car_caravan(model); break;
        case VehicleKind::ShoppingCart: build_shopping_cart(model); break;
        case VehicleKind::Sofa: build_sofa(model); break;
        case VehicleKind::Bulldozer: build_bulldozer(model); break;
        case VehicleKind::WashingMachine: build_washing_machine(model); break;
        case VehicleKind::LawnMower: build_lawn_mower(model); break;
        case VehicleKind::Bathtub: build_bathtub(model); break;
        case VehicleKind::OfficeChair: build_office_chair(model); break;
        case VehicleKind::WienerMobile: build_wiener_mobile(model); break;
        case VehicleKind::Tractor: build_tractor(model); break;
        case VehicleKind::GoKart: build_go_kart(model); break;
        case VehicleKind::Snowmobile: build_snowmobile(model); break;
        case VehicleKind::Tank: build_tank(model); break;
        case VehicleKind::PrivateJet: build_private_jet(model); break;
        case VehicleKind::Helicopter: build_helicopter(model); break;
    }
    return model;
}

}  // namespace vehicle_models
