% CHAIN_LAGRANGIAN_HESSIAN  Second derivatives of lambda' c + w E along small motions of the chain.
%
%   H = chain_lagrangian_hessian(chain, lambda, energyWeight)
%   H = chain_lagrangian_hessian(chain, lambda, energyWeight, method)
%
% chain is a struct as built by chain_build; lambda holds one weight per
% residual (6N+3 values, in the residual order of chain_constraints);
% energyWeight w scales the contact energy E.  H (6N x 6N, sparse,
% symmetric) is the Hessian at x = 0 of
%
%   phi(x) = lambda' c(apply_chain_step(chain, x)) + w E(apply_chain_step(chain, x)),
%
% in the rows of the module's gradient: body b owns rows 6b+1..6b+6 (its
% translation, then its small rotation).  Units: those of lambda times c,
% per length^2 (translation rows) or per radian^2 (rotation rows).
%
% method 'module' (the default) calls quenmir_hessian, whose pattern is
% fixed by N alone (stored zeros included).  'differences' forms H by
% central differences (step 1e-5) of the small-motion gradient G*lambda + w*g
% along apply_chain_step, symmetrised: 12N module calls, for checks at small
% N only; its pattern follows the values.
function H = chain_lagrangian_hessian(chain, lambda, energyWeight, method)
  if (nargin < 4)
    method = 'module';
  end
  [N, values] = chain_check(chain, 'chain_lagrangian_hessian', 'first', 'chain_lagrangian_hessian(chain, lambda, energyWeight)');
  check_chain_values(chain, 'chain_lagrangian_hessian');
  if (numel(lambda) ~= 6 * N + 3)
    error('chain:badArgument', 'chain_lagrangian_hessian: lambda must hold 6N+3 = %d values, got %d', 6 * N + 3, numel(lambda));
  end
  lambda = full(lambda(:));
  switch (method)
    case 'module'
      args = chain_module_arguments(values, N);
      H = quenmir_hessian(args{:}, lambda, energyWeight);
    case 'differences'
      h = 1e-5;
      n = 6 * N;
      D = zeros(n, n);
      for k = 1:n
        e = zeros(n, 1);
        e(k) = h;
        D(:, k) = (weighted_gradient(apply_chain_step(chain, e), lambda, energyWeight) - ...
                   weighted_gradient(apply_chain_step(chain, -e), lambda, energyWeight)) / (2 * h);
      end
      H = sparse((D + D.') / 2);
    otherwise
      error('chain:badArgument', 'chain_lagrangian_hessian: method must be ''module'' or ''differences'', got ''%s''', method);
  end
end

function v = weighted_gradient(chain, lambda, energyWeight)
  [~, G, g] = chain_constraints(chain);
  v = full(G * lambda + energyWeight * g);
end
