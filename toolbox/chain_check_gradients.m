% CHAIN_CHECK_GRADIENTS  Compare the module's gradients with central differences.
%
%   [errG, errg] = chain_check_gradients(chain)
%   [errG, errg] = chain_check_gradients(chain, verbose)
%
% The differences are taken through apply_chain_step, one generalized
% coordinate at a time.
%
% Returns the largest error of each output relative to the largest entry of
% that output; with the step h = 1e-5 both land near 1e-9 when the module
% and the step map agree to first order.  A mismatch is reported with the
% body, the coordinate and the column where it is worst.  Input: a chain
% struct (see chain_build), small enough for 12N evaluations (N up to a few
% hundred); verbose (false) prints both errors.
function [errG, errg] = chain_check_gradients(chain, verbose)
  chain_check(chain, 'chain_check_gradients', 'first', 'chain_check_gradients(chain, verbose)');
  check_chain_values(chain, 'chain_check_gradients');
  if (nargin < 2)
    verbose = false;
  end
  N = chain.bodyCount;
  [~, G, g] = chain_constraints(chain);
  h = 1e-5;
  Gfd = zeros(size(G));
  gfd = zeros(6 * N, 1);
  for r = 1:6*N
    e = zeros(6 * N, 1);
    e(r) = h;
    up = apply_chain_step(chain, e);
    down = apply_chain_step(chain, -e);
    Gfd(r, :) = (chain_constraints(up) - chain_constraints(down)).' / (2 * h);
    gfd(r) = (chain_contact_energy(up) - chain_contact_energy(down)) / (2 * h);
  end
  [worstG, at] = max(abs(Gfd(:) - full(G(:))));
  errG = worstG / max(abs(G(:)));
  errg = max(abs(gfd - g)) / max(max(abs(g)), realmin);
  if (verbose)
    [r, col] = ind2sub(size(G), at);
    names = {'tx', 'ty', 'tz', 'wx', 'wy', 'wz'};
    fprintf('  constraint gradient: worst relative error %.2e (body %d, %s, column %d)\n', ...
            errG, floor((r - 1) / 6), names{mod(r - 1, 6) + 1}, col - 1);
    fprintf('  contact gradient:    worst relative error %.2e\n', errg);
  end
end
