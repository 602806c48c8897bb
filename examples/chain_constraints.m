## -*- texinfo -*-
## @deftypefn {} {[@var{c}, @var{G}, @var{g}] =} chain_constraints (@var{chain})
## Evaluate the chain with the quenmir module.
##
## @var{c} holds the 6N+3 residuals, @var{G} (6N x 6N+3, sparse) their
## gradients column by column, @var{g} (6N x 1) the gradient of the contact
## energy.  @var{chain} is a struct as built by @code{chain_build}.
## @end deftypefn
function [c, G, g] = chain_constraints (chain)
  N = chain.bodyCount;
  [c, G, g] = quenmir (N, 6*N + 3, 6, chain.contactStrength, chain.contactWidth, ...
                       chain.axisA, chain.axisB, chain.axisC, ...
                       chain.distalOffset, chain.proximalOffset, ...
                       chain.contactSiteA, chain.contactSiteB, chain.bodyPose, ...
                       chain.restAngleA, chain.restAngleB, chain.restAngleC, ...
                       chain.anchorTarget, chain.clampDirections);
endfunction
