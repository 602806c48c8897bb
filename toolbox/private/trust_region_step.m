function [trial, trialState, accepted, corrected, change, rho] = trust_region_step(chain, state, dq, yNew, tau, solve, nu, settings)
  % [TRIAL, TRIALSTATE, ACCEPTED, CORRECTED, CHANGE, RHO] =
  % TRUST_REGION_STEP(CHAIN, STATE, DQ, YNEW, TAU, SOLVE, NU, SETTINGS): the test of
  % a regularised Newton step as a trust-region step.  The step DQ
  % (corrected_step with tau) minimises the quadratic model of the l1 merit
  % E + sum_k nu_k |c_h,k| (penalty_weights) plus tau/2 dq' M dq (M the regularisation's metric) on
  % the linearised hard constraints, so tau plays the part of an inverse
  % trust radius.  The model's decrease (model_decrease) is compared with
  % the merit's actual change (elastic_change), the plain step's or, when
  % its ratio is below 0.5, that of a corrected step if one does better
  % (below); RHO = actual /
  % predicted decrease, and the step is ACCEPTED when RHO >= 1e-4.  A step
  % that would turn a body by more than SETTINGS.maxTurn is scaled down to
  % it first.  Where the predicted decrease lies below the merit's rounding
  % the step is accepted as it is (RHO = 1).  SETTINGS: cols, kappa,
  % closeJoints, secondOrder, maxTurn, regularised, metric, extent (the largest
  % coordinate, in length units).
  [predicted, alpha] = model_decrease(state, dq, yNew, tau, nu, settings);
  corrected = 0;
  correction = zeros(size(dq));   % the correction in the trial kept, if any
  [trial, trialState, change] = try_move(chain, state, alpha * dq, nu, settings);
  rho = -change / predicted;
  % A step the model predicted poorly (ratio below 0.5) is tried again with
  % two corrections, and the best of the three kept (CORRECTED 1 or 2):
  %   1  the second-order correction of the hard constraints, the shortest
  %      move back onto them: the plain step leaves the anchor off by the
  %      second order of every turn along the chain;
  %   2  the correction for what the linear model of every residual missed
  %      (the bend angles' and the hard constraints'), from the same KKT
  %      system (SOLVE, corrected_step's): the step along the residuals'
  %      own curvature, as geodesic acceleration in least squares.  It
  %      answers the hinges whose bend angles do not change to first order
  %      and the angles near 0, where the model of a soft coil fails first:
  %      on the suite's random coils at N = 1000 it cut the Newton steps
  %      from 43, 61 and (at the step limit) 200 to 27, 36 and 36.
  if (~(rho >= 0.5) && settings.secondOrder && isfinite(change))
    Gh = state.Gh;
    Gb = state.G(:, settings.cols.bend);
    miss = trialState.bend - state.bend - Gb.' * (alpha * dq);
    corrections = {-Gh * ((Gh.' * Gh) \ trialState.ch)};
    if (~isempty(solve))
      corrections{2} = solve(-[settings.kappa * (Gb * miss); trialState.ch]);
    end
    for k = 1:numel(corrections)
      [other, otherState, otherChange] = try_move(chain, state, alpha * dq + corrections{k}, nu, settings);
      if (-otherChange / predicted > rho || ~isfinite(rho))
        trial = other;
        trialState = otherState;
        change = otherChange;
        rho = -change / predicted;
        corrected = k;
        correction = corrections{k};
      end
    end
  end
  % Below the merit's rounding (the hard residuals' own rounding times nu,
  % and the energy's), the ratio is noise: the step is then taken as it is.
  noise = sum(nu) * eps * settings.extent + 100 * eps * abs(state.E);
  noisy = predicted > 0 && predicted < noise && abs(change) < 10 * noise;
  if (noisy)
    rho = 1;
  end
  accepted = predicted > 0 && rho >= 1e-4;
  % A step the model predicted well (ratio above 0.9) is extended along
  % itself, k = 2, 4, 8 times while the merit falls further and no body
  % turns by more than SETTINGS.maxTurn (CORRECTED 3): a soft chain's steps
  % are held short by the few hinges that the model misses, while the rest
  % of the chain could go further.  A corrected step is extended along its
  % own curve, k times the step and k^2 times its correction, which is of
  % second order in the step.  Measured on the suite: the coils and nearly
  % straight chains of 10^4 bodies took 461 Newton steps in all against
  % 478 with plain steps extended (the largest 114 against 126), and 433
  % against 468 once corrected steps were extended too (the largest 113
  % against 115).
  if (accepted && ~noisy && rho > 0.9)
    for k = [2 4 8]
      step = k * alpha * dq + k ^ 2 * correction;
      if (turn_bound(step, settings.maxTurn) < 1)
        break;
      end
      [other, otherState, otherChange] = try_move(chain, state, step, nu, settings);
      if (~(otherChange < change))
        break;
      end
      trial = other;
      trialState = otherState;
      change = otherChange;
      corrected = 3;
    end
  end
end

% The pose after STEP from CHAIN (joints closed as SETTINGS says), its
% elastic state and the merit's change from STATE.
function [trial, trialState, change] = try_move(chain, state, step, nu, settings)
  trial = chain_move(chain, step, settings.closeJoints);
  trialState = elastic_evaluate(trial, settings.cols, settings.kappa);
  change = elastic_change(state, trialState, nu);
end
