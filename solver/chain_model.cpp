#include "solver/chain_model.h"

#include <cstddef>

namespace quenmir {

Chain makeChain(std::int32_t bodyCount) {
    Chain chain;
    chain.bodyCount = bodyCount;
    const std::size_t n = bodyCount > 0 ? static_cast<std::size_t>(bodyCount) : 0;
    const std::size_t links = n > 0 ? n - 1 : 0;
    for (std::vector<double>* v : {&chain.axisA, &chain.axisB, &chain.axisC, &chain.distalOffset,
                                   &chain.proximalOffset, &chain.contactSiteA, &chain.contactSiteB}) {
        v->assign(3 * n, 0.0);
    }
    chain.bodyPose.assign(7 * n, 0.0);
    chain.restAngleA.assign(links, 0.0);
    chain.restAngleB.assign(links, 0.0);
    chain.restAngleC.assign(links, 0.0);
    chain.anchorTarget.assign(3, 0.0);
    chain.clampDirections.assign(6, 0.0);
    return chain;
}

ChainInputs chainInputs(const Chain& chain, double epsilon) {
    ChainInputs in{};
    in.bodyCount = chain.bodyCount;
    in.constraintCount = 6 * chain.bodyCount + 3;
    in.linkStride = 6;
    in.contactStrength = chain.contactStrength;
    in.contactWidth = chain.contactWidth;
    in.axisA = chain.axisA.data();
    in.axisB = chain.axisB.data();
    in.axisC = chain.axisC.data();
    in.distalOffset = chain.distalOffset.data();
    in.proximalOffset = chain.proximalOffset.data();
    in.contactSiteA = chain.contactSiteA.data();
    in.contactSiteB = chain.contactSiteB.data();
    in.bodyPose = chain.bodyPose.data();
    in.restAngleA = chain.restAngleA.data();
    in.restAngleB = chain.restAngleB.data();
    in.restAngleC = chain.restAngleC.data();
    in.anchorTarget = chain.anchorTarget.data();
    in.clampDirections = chain.clampDirections.data();
    in.epsilon = epsilon;
    return in;
}

ChainBodies chainBodies(const Chain& chain) {
    return {chain.axisA.data(),          chain.axisB.data(),        chain.axisC.data(),
            chain.distalOffset.data(),   chain.proximalOffset.data(), chain.contactSiteA.data(),
            chain.contactSiteB.data(),   chain.bodyPose.data()};
}

MovedChainBodies movedChainBodies(Chain& chain) {
    return {chain.axisA.data(),          chain.axisB.data(),        chain.axisC.data(),
            chain.distalOffset.data(),   chain.proximalOffset.data(), chain.contactSiteA.data(),
            chain.contactSiteB.data(),   chain.bodyPose.data()};
}

}  // namespace quenmir
