package {{PACKAGE}};

import net.minecraft.core.particles.ParticleType;
import net.minecraft.core.particles.SimpleParticleType;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.phys.Vec3;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.getCooldowns().isOnCooldown(@cooldownKey(stack))) {
            return;
        }
        // The player's own client moves the player, so the push is given on both sides.
        Vec3 push = player.getLookAngle().scale({{DASHFORCE}});
        player.setDeltaMovement(push.x, Math.max(push.y, 0.1), push.z);
        player.hurtMarked = true;
        player.fallDistance = 0.0F;
        if (player.level() instanceof ServerLevel serverLevel) {
            ResourceLocation particleKey = ResourceLocation.tryParse({{PARTICLE}});
            ParticleType<?> particle = particleKey == null ? null : @regGet(BuiltInRegistries.PARTICLE_TYPE, particleKey);
            if (particle instanceof SimpleParticleType simple) {
                for (int i = 0; i < 8; i++) {
                    Vec3 at = player.position().add(push.scale(i * 0.5));
                    serverLevel.sendParticles(simple, at.x, at.y + 0.2, at.z, 4, 0.2, 0.2, 0.2, 0.02);
                }
            }
            int cooldown = {{COOLDOWN}};
            if (cooldown > 0) {
                player.getCooldowns().addCooldown(@cooldownKey(stack), cooldown);
            }
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }
}
