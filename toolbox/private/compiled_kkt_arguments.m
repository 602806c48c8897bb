function arguments = compiled_kkt_arguments(chain)
  % ARGUMENTS = COMPILED_KKT_ARGUMENTS(CHAIN): quenmir's 18 inputs for the
  % chain, in the order chain_constraints passes them, as a cell, for the
  % compiled KKT solve (which takes them first).
  N = chain.bodyCount;
  arguments = {N, 6*N + 3, 6, chain.contactStrength, chain.contactWidth, chain.axisA, chain.axisB, chain.axisC, ...
               chain.distalOffset, chain.proximalOffset, chain.contactSiteA, chain.contactSiteB, chain.bodyPose, ...
               chain.restAngleA, chain.restAngleB, chain.restAngleC, chain.anchorTarget, chain.clampDirections};
end
