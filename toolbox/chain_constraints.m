% CHAIN_CONSTRAINTS  The chain's residuals and gradients: one call of quenmir on a chain struct.
%
%   [c, G, g] = chain_constraints(chain)
%
% Input
%   chain  a chain struct (see chain_build), N = chain.bodyCount bodies;
%          refused with a message naming the field when one is missing or
%          has the wrong size (chain_check), or holds a NaN, an Inf or a
%          complex value (chain:badChain, naming the field and the column).
%
% Outputs (rows and columns counted from 1; see chain_columns for names)
%   c  (6N+3) x 1 residuals, zero where a constraint holds.  Link i (bodies
%      i and i+1, 0-based) owns 6i+1 .. 6i+6: the joint gap x, y, z (length
%      unit), then the bend angles A, C, B minus their rest angles
%      (radians).  The clamp of the last body owns 6N-5 .. 6N (its origin
%      x, y, z; axisA.g0, axisA.g1, axisC.g0), the anchor the last three
%      (contactSiteB of body 0 minus anchorTarget).
%   G  6N x (6N+3) sparse: column k is the gradient of c(k) by the 6N
%      coordinates of a small step (apply_chain_step): rows 6b+1..6b+3
%      translate body b (per length unit), rows 6b+4..6b+6 turn it about its
%      origin (per radian, world axes).  Fixed pattern of 42N-9 stored
%      entries, zeros included.
%   g  6N x 1: the gradient, in the same rows, of the contact energy
%      (chain_contact_energy), in the energy unit of contactStrength per
%      length unit or per radian.
%
% The arrays go to quenmir as they stand (it reads them as flat data), after
% the counts N, 6N+3 and 6, in the order of the fields in help chain_build;
% this wrapper only checks their sizes first.  quenmir always makes all three
% outputs.
function [c, G, g] = chain_constraints(chain)
  [N, values] = chain_check(chain, 'chain_constraints', 'first', 'chain_constraints(chain)');
  check_chain_values(chain, 'chain_constraints');
  args = chain_module_arguments(values, N);
  [c, G, g] = quenmir(args{:});
end
