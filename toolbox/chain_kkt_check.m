% CHAIN_KKT_CHECK  How far a chain is from a KKT point of its elastic problem, apart from any solver.
%
%   v = chain_kkt_check(chain, kappa)
%
% From quenmir's own outputs at the chain as it stands, with bend springs of
% stiffness kappa (energy per rad^2), the contact energy and the hard
% constraints (joints, clamp, anchor: cols.hard of chain_columns):
%
%   v.hard          |c_hard|_inf (length units; the clamp's direction products 1)
%   v.dual          |grad + G_h y|_inf, grad = kappa G_bend c_bend + g, y the
%                   least-squares multipliers y = argmin |grad + G_h y|
%   v.dualRelative  v.dual over |grad|_inf + |G_h y|_inf, the largest force in play
%   v.energy        kappa/2 |c_bend|^2 + the contact energy
%   v.multipliers   y (3N+6 x 1, in the order of cols.hard)
%
% A solver's answer is a KKT point when v.hard and v.dualRelative are at
% rounding level.  The numbers come from the compiled quenmir_kkt_check
% (one banded least-squares solve; Python's Chain.kkt_check gives the same).
%
% Example:
%   chain = chain_build(40);
%   v = chain_kkt_check(chain, 1)                      % as built: hard 0, dual from the contact pushes
%   v = chain_kkt_check(chain_prestress(chain, 1), 1)  % prestressed: dual at rounding level
function v = chain_kkt_check(chain, kappa)
  usage = 'chain_kkt_check(chain, kappa)';
  [N, values] = chain_check(chain, 'chain_kkt_check', 'first', usage);
  check_chain_values(chain, 'chain_kkt_check');
  if (nargin < 2)
    kappa = [];
  end
  check_kappa_argument('chain_kkt_check', usage, nargin >= 2, kappa);
  args = chain_module_arguments(values, N);
  try
    [figures, y] = quenmir_kkt_check(args{:}, double(kappa));
  catch err
    error(err.identifier, '%s', regexprep(err.message, '^quenmir_kkt_check: ', ''));
  end
  v = struct('hard', figures(1), 'dual', figures(2), 'dualRelative', figures(3), 'energy', figures(4), ...
             'multipliers', y);
end
